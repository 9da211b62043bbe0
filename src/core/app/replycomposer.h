#pragma once

// What a composer holds while it answers something that waits for the user: its text, the
// decision it answers (the reply target), whether that answer is on its way and the
// sentence of the last failed one. The conversation page and the home page share it; the
// widget shows it and sends through it.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class ReplyComposer : public QObject
{
    Q_OBJECT
public:
    struct Target
    {
        QString key; // the waiting item: "runner/<item>", "<job>/<permission>"
        QString title; // what the reply line shows
        std::function<QCoro::Task<>(QString text)> send; // throws the sentence of a failure
    };

    explicit ReplyComposer(QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const std::optional<Target> &target() const { return m_target; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);
    // The box's placeholder: "Your answer…" while it answers something.
    QString placeholder(const QString &otherwise) const;

    // Answers `target` with the next words; ignored while an answer is on its way, so the
    // target being sent stays the one that a success clears.
    bool replyTo(Target target);
    void cancelReply();
    // Sends the text to the target: nothing for blank text, the length sentence past the
    // limit, else the answer, keeping text and target when it fails. False when nothing went.
    QCoro::Task<bool> sendReply();
    // Puts a message that did not go back in the box, ahead of what is typed there now.
    void takeBack(const QString &words);

Q_SIGNALS:
    void textChanged();
    void targetChanged();
    void sendingChanged();
    void problemChanged();

private:
    void setSending(bool sending);

    QString m_text;
    std::optional<Target> m_target;
    bool m_sending = false;
    std::optional<QString> m_problem;
};

// The sentence for words past the limit.
QString tooLongSentence();

} // namespace talvo

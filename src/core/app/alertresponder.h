#pragma once

// What Talvo does with the user's answer to a notification. An answer is sent to the runner
// while it still fits; whenever it cannot be sent, the place the notification was about
// opens instead, with the typed words kept as that place's draft, so nothing typed is lost.
// Main thread.

#include "core/feed/alertanswer.h"
#include "core/feed/alertplace.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace talvo {

class RunnerFeed;
class Settings;

class AlertResponder : public QObject
{
    Q_OBJECT
public:
    // Typed words beyond this are kept only up to it.
    static constexpr qsizetype draftLimit = 2000;

    // What the shell does for an answer; each hook is called on the main thread.
    struct Shell
    {
        // Opens the window at the place, keeping the draft (see keepDraft).
        std::function<void(const AlertPlace &place, const std::optional<QString> &draft)> open;
        // Marks the job as waiting to be published and opens its page.
        std::function<void(const QString &job)> publish;
        // Forgets a publish still waiting from an earlier answer.
        std::function<void()> clearPublishing;
        // Answers the talk pill's own question.
        std::function<void(const QString &option, const QString &said, const QString &question)> answerTalk;
    };

    AlertResponder(RunnerFeed &feed, Shell shell, QObject *parent = nullptr);

    // Handles one answer; `typed` is the reply's text, `place` where its notification leads.
    // Never throws: a failed send opens the place instead.
    QCoro::Task<> respond(AlertAnswer answer, std::optional<QString> typed, AlertPlace place);

    // Sends typed words to a job, only while it still stands at the notice they answer.
    static QCoro::Task<> replyToJob(RunnerFeed &feed, QString job, QString words, std::optional<QString> said);

    // The typed words as a draft: trimmed, at most draftLimit characters, none when empty.
    static std::optional<QString> keptDraft(const std::optional<QString> &typed);

    // Keeps the draft of a place ("task:", "conversation:" or "home"), or removes it when
    // it is only white space. No draft leaves the store alone.
    static void keepDraft(const AlertPlace &place, const std::optional<QString> &draft, Settings &settings,
                          const QDateTime &now);

private:
    QCoro::Task<> send(AlertAnswer::Value value);

    RunnerFeed &m_feed;
    Shell m_shell;
};

} // namespace talvo

/*
 * Carries one reply from the box to whatever waits for it. replyTo() sets the target, and
 * sendReply() awaits that target's own send function, then clears the text and target it sent or
 * keeps both and shows the failure. The sending flag shuts out a second send and a new target
 * until the first send ends.
 */
#include "core/app/replycomposer.h"

#include "core/platform/error.h"
#include "core/records/conversation/chatruns.h"

#include <QPointer>

namespace talvo {

QString tooLongSentence() { return QStringLiteral("Keep your message under 2,000 characters."); }

ReplyComposer::ReplyComposer(QObject *parent)
    : QObject(parent)
{
}

void ReplyComposer::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void ReplyComposer::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void ReplyComposer::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

QString ReplyComposer::placeholder(const QString &otherwise) const { return m_target ? tr("Your answer…") : otherwise; }

bool ReplyComposer::replyTo(Target target)
{
    if (m_sending)
        return false;
    m_target = std::move(target);
    Q_EMIT targetChanged();
    setProblem(std::nullopt);
    return true;
}

void ReplyComposer::cancelReply()
{
    // An answer already on its way is not stopped by this; the reply line closes and the send runs
    // on.
    const bool had = m_target.has_value();
    m_target.reset();
    if (had)
        Q_EMIT targetChanged();
    setProblem(std::nullopt);
}

QCoro::Task<bool> ReplyComposer::sendReply()
{
    if (m_sending || !m_target)
        co_return false;
    const std::variant<QString, MessageRefusal> message = messageToSend(m_text);
    if (const auto *refusal = std::get_if<MessageRefusal>(&message)) {
        if (*refusal == MessageRefusal::tooLong)
            setProblem(tooLongSentence());
        co_return false;
    }
    // Copied because the box can be edited and the reply cancelled during the await; the copy also
    // keeps the send function alive until it finishes.
    const QString sent = m_text;
    const Target target = *m_target;
    QPointer<ReplyComposer> self(this);
    setSending(true);
    setProblem(std::nullopt);
    std::optional<QString> failure;
    try {
        co_await target.send(sent);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    // The composer may be destroyed during the await, so no member is touched before this check.
    if (!self)
        co_return false;
    setSending(false);
    if (failure) {
        setProblem(failure);
        co_return false;
    }
    // Words typed while the answer was on its way differ from the sent ones and stay in the box.
    if (m_text == sent)
        setText(QString());
    // The reply line closes only for the answer it carried.
    if (m_target && m_target->key == target.key) {
        m_target.reset();
        Q_EMIT targetChanged();
    }
    co_return true;
}

void ReplyComposer::takeBack(const QString &words)
{
    // With "b" in the box, taking back "a" gives "a", a blank line, then "b"; a box holding just
    // blanks is overwritten.
    if (m_text.trimmed().isEmpty())
        setText(words);
    else
        setText(words + QStringLiteral("\n\n") + m_text);
}

} // namespace talvo

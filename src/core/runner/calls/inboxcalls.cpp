// The inbox calls: the open or the done items, and an answer signed by this computer.
#include "core/records/api/bodies.h"
#include "core/records/inbox/inboxitem.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

QCoro::Task<std::optional<QByteArray>> Runner::inbox(QString state, CancellationToken cancel) const
{
    RunnerPath path("v1/inbox");
    if (state == QLatin1StringView("done"))
        path.wordsQuery("state", "done").query("limit", 1000);
    return sendOrNothingOn404(*this, RunnerCall::get(std::move(path), std::move(cancel)));
}

namespace {

// The answered item; the runner sends it in the inbox's own shape.
InboxItem readAnsweredItem(const QByteArray &bytes)
{
    std::optional<InboxItem> item = InboxItem::decodeOne(bytes);
    if (!item)
        throw RunnerError(QStringLiteral("The runner's answer couldn't be read."));
    return std::move(*item);
}

RunnerCall answerCall(const QString &id, QJsonValue body)
{
    return RunnerCall::post(RunnerPath("v1/inbox").alphanumericId(id).words("answer"), std::move(body));
}

} // namespace

QCoro::Task<InboxItem> Runner::answerInbox(QString id, QString answer, Approval approval) const
{
    const SignedInboxAnswerBody body{std::move(answer), std::move(approval)};
    return fetchWith(*this, answerCall(id, toJson(body)), readAnsweredItem);
}

QCoro::Task<InboxItem> Runner::answerInbox(QString id, InboxAnswerBody body) const
{
    return fetchWith(*this, answerCall(id, toJson(body)), readAnsweredItem);
}

} // namespace talvo

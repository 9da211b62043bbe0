/*
 * Turns a described call into a request, moves it to the runner and judges the status of the
 * answer. request() resolves the URL and adds the token and the JSON body, and data() sends the
 * result through the relay or over HTTP. data() returns error statuses as ordinary answers; it is
 * check() that turns them into a RunnerError, so it belongs between sending and decoding.
 */
#include "core/runner/runner.h"

#include "core/records/coding/json.h"
#include "core/records/relay/relaylink.h"
#include "core/runner/httptransport.h"
#include "core/runner/phonerelay.h"
#include "core/runner/runnercall.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnersentence.h"

#include <QCoroTask>

namespace talvo {

namespace {

// Appends the call's path to the base's path instead of resolving it as a relative link, so a
// prefix survives: a base path of /a and a call path of v1/jobs give /a/v1/jobs. The base's own
// query and fragment are dropped.
QUrl resolveBelowBase(const QUrl &base, const RunnerPath &path)
{
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        throw RunnerError(QStringLiteral("The runner's address isn't a valid web address."));
    QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString prefix = base.path(QUrl::FullyEncoded);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // The prefix was read fully encoded, so it has to be set as encoded text; DecodedMode would
    // turn a %20 in it into %2520.
    url.setPath(prefix + path.encodedPath(), QUrl::TolerantMode);
    const QString query = path.encodedQuery();
    if (!query.isEmpty())
        url.setQuery(query, QUrl::TolerantMode);
    if (!url.isValid())
        throw RunnerError(QStringLiteral("The runner's address isn't a valid web address."));
    return url;
}

QByteArray bearer(const QString &token)
{
    // A line break in a header value would let the token write headers of its own.
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw RunnerError(QStringLiteral("The runner's token holds characters that can't be sent."));
    }
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

// Takes the runner by value: the coroutine then owns a copy with its own share of the relay, which
// stays alive even if the caller's Runner is gone before the answer comes.
QCoro::Task<RunnerAnswer> carry(Runner runner, RunnerRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw Cancelled();
    if (runner.relay) {
        RunnerAnswer answer = co_await runner.relay->send(std::move(request), cancel);
        if (answer.body.size() > runnerSizeLimit)
            throw RunnerError(QStringLiteral("The runner's answer is larger than Talvo accepts."));
        co_return answer;
    }
    if (runner.base == Runner::relayPlaceholderBase())
        throw relayGoneError();
    co_return co_await sendOverHttp(std::move(request), std::move(cancel));
}

} // namespace

const QUrl &Runner::relayPlaceholderBase() { return RelayLink::relayedBase(); }

RunnerRequest Runner::request(const RunnerCall &call) const
{
    RunnerRequest request;
    request.method = call.method;
    request.url = resolveBelowBase(base, call.path);
    request.timeout = call.timeout;
    if (token)
        request.headers.append({QByteArrayLiteral("Authorization"), bearer(*token)});
    if (call.body) {
        request.body = serializeJson(*call.body);
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    return request;
}

QCoro::Task<RunnerAnswer> Runner::data(RunnerRequest request, CancellationToken cancel) const
{
    return carry(*this, std::move(request), std::move(cancel));
}

void Runner::check(const RunnerResponse &response, const std::optional<QByteArray> &body,
                   const std::optional<QString> &refused)
{
    if (!response.status)
        return;
    const int status = *response.status;
    if (status >= 200 && status <= 299)
        return;
    if (status == 401 && refused)
        throw RunnerError(*refused, status);
    if (body) {
        try {
            const QJsonValue problem = parseJson(*body);
            const QJsonValue message = problem.toObject().value(QLatin1StringView("error"));
            // The RunnerError thrown here leaves the try block, since the handler catches
            // DecodeError alone. Valid JSON of another shape, such as a list, throws nothing here
            // and ends at the fixed sentence.
            if (problem.isObject() && message.isString())
                throw RunnerError(runnerRefusalSentence(message.toString(), status), status);
        } catch (const DecodeError &) {
            // Not the runner's error object: the fixed sentences below apply.
        }
    }
    throw RunnerError(runnerStatusSentence(status), status);
}

} // namespace talvo

/*
 * Registers the artifact scheme and answers its requests. The handler checks the address and
 * method, then starts a detached coroutine that fetches the file, has the answer judged and
 * replies to the engine's job. Job and handler can both vanish during the fetch, so the coroutine
 * holds them through guarded pointers and looks again after waiting.
 */
#include "ui/web/artifactscheme.h"

#include "core/feed/artifactfiles.h"
#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/records/artifacts/artifactanswer.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace talvo {

void registerArtifactScheme()
{
    // An unknown name yields a scheme with an empty name, so a match means an earlier call
    // registered it.
    if (QWebEngineUrlScheme::schemeByName(artifactScheme).name() == artifactScheme)
        return;
    QWebEngineUrlScheme scheme(artifactScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// Free of the handler: the profile, and with it the handler, may go while a fetch waits.
QCoro::Task<> serve(QPointer<QWebEngineUrlRequestJob> job, const ArtifactFiles *files, ArtifactRef ref, QString path,
                    CancellationToken cancel, QPointer<ArtifactSchemeHandler> handler, int *running)
{
    // Counts the fetch as finished on each way out, whether by return or exception. The counter is
    // a member of the handler, so it is touched only while the handler lives.
    struct Done
    {
        QPointer<ArtifactSchemeHandler> handler;
        int *running;
        ~Done()
        {
            if (handler)
                --*running;
        }
    } done{handler, running};

    ArtifactFiles::File file;
    try {
        file = co_await files->file(ref, path, cancel);
    } catch (const Cancelled &) {
        // The token is cancelled when the job is destroyed, so nobody is left to answer.
        co_return;
    } catch (const std::exception &) {
        if (job)
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
        co_return;
    }
    // The job may have gone even though the fetch succeeded.
    if (!job)
        co_return;
    auto answer = ArtifactAnswer::from(file.status, file.headers, std::move(file.body), path);
    if (const auto *failure = std::get_if<ArtifactAnswer::Failure>(&answer)) {
        job->fail(*failure == ArtifactAnswer::Failure::notFound ? QWebEngineUrlRequestJob::UrlNotFound
                                                                : QWebEngineUrlRequestJob::RequestFailed);
        co_return;
    }
    auto &reply = std::get<ArtifactAnswer::Reply>(answer);
    // The job owns the body, so it goes with the job whenever that is.
    auto *body = new QBuffer(job);
    // The data goes in before the buffer opens, because QBuffer ignores setData() while open.
    body->setData(std::move(reply.body));
    body->open(QIODevice::ReadOnly);
    job->reply(reply.type, body);
}

} // namespace

ArtifactSchemeHandler::ArtifactSchemeHandler(ArtifactRef ref, const ArtifactFiles *files, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_ref(std::move(ref))
    , m_files(files)
{
}

void ArtifactSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const std::optional<QString> path = m_ref.path(job->requestUrl());
    if (!path || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    if (!m_files) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The engine deletes a job it stops; its fetch ends with it.
    CancellationToken cancel;
    connect(job, &QObject::destroyed, [cancel] { cancel.cancel(); });
    // Counted before the coroutine starts: it runs at once up to its first real wait and may end
    // there, taking the count from 1 back to 0.
    ++m_running;
    runDetached(serve(job, m_files, m_ref, *path, cancel, this, &m_running), Logger::character(),
                QStringLiteral("an artifact file couldn't be served: "));
}

} // namespace talvo

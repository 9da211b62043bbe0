#pragma once

// The "talvo-artifact" scheme: each artifact web view's profile serves the files of exactly
// one artifact version through it, fetched from the runner and answered under the content
// policy. Part of the web module. It lives beside neither of its users: the character's host
// registers it too, since the web engine learns its schemes once, before whichever profile
// comes first.

#include "core/records/artifacts/artifact.h"

#include <QWebEngineUrlSchemeHandler>

namespace talvo {

class ArtifactFiles;

// Tells the web engine of the scheme, once; before its first profile is made, whichever
// web view makes it. Host syntax; no local, secure, service-worker or policy-free rights.
void registerArtifactScheme();

class ArtifactSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    // `files` (none: every file fails) outlives the handler.
    ArtifactSchemeHandler(ArtifactRef ref, const ArtifactFiles *files, QObject *parent = nullptr);

    // A URL of another version, artifact or scheme, or with a ".", ".." or empty piece, fails
    // at once; otherwise the file is fetched, and the job answered unless it was stopped.
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Fetches under way: each ends when its job goes.
    int running() const { return m_running; }

private:
    ArtifactRef m_ref;
    const ArtifactFiles *m_files;
    int m_running = 0;
};

} // namespace talvo

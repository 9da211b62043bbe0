/*
 * Hands a clicked web address to the asker from the event loop, provided an asker is set and the
 * click spends a press; other schemes stop at once.
 */
#include "ui/pages/artifacts/artifactlinkgate.h"

#include <QPointer>
#include <QTimer>

namespace talvo {

ArtifactLinkGate::ArtifactLinkGate(QObject *parent)
    : QObject(parent)
    , m_now([] { return Clock::now(); })
{
}

void ArtifactLinkGate::linkClicked(const QUrl &url)
{
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return;
    if (!m_ask || !m_gate.takeTouch(m_now()))
        return;
    QTimer::singleShot(0, this, [this, url] {
        if (m_ask)
            m_ask(url);
    });
}

} // namespace talvo

#include "ui/shell/artifactopening.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "ui/design/artifactcard.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/pages/artifacts/artifactweb.h"

namespace talvo {

ArtifactOpening::ArtifactOpening(const RunnerSource &source, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_files(source)
{
    connect(&store, &FeedStore::runnerChanged, this, &ArtifactOpening::follow);
    follow();
}

ArtifactOpening::~ArtifactOpening()
{
    ArtifactCard::setOpener({});
    ArtifactCard::setPreviewMaker({});
}

// Without a runner nothing could be fetched: the cards can't open and show no preview.
void ArtifactOpening::follow()
{
    const bool open = m_source.runner().has_value();
    if (open == m_open)
        return;
    m_open = open;
    if (!open) {
        ArtifactCard::setOpener({});
        ArtifactCard::setPreviewMaker({});
        return;
    }
    ArtifactCard::setOpener([this](const ArtifactCard &card) {
        auto *viewer =
            new ArtifactViewer(card.ref(), card.artifact(), &m_files, card.agent(), artifactWeb(), card.window());
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->open();
    });
    ArtifactCard::setPreviewMaker([this](const ArtifactRef &ref, QWidget *parent) -> QWidget * {
        ArtifactWeb *web = artifactWeb();
        if (!web)
            return nullptr;
        // A gate of its own that asks nothing: the preview takes no clicks anyway, nor a
        // scroll bar's drag.
        auto *links = new ArtifactLinkGate;
        QWidget *preview =
            web->makePage({ref, QStringLiteral("index.html"), &m_files, links, false, 1.0, false}, parent);
        links->setParent(preview);
        return preview;
    });
}

} // namespace talvo

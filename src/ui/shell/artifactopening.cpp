#include "ui/shell/artifactopening.h"

#include "ui/design/artifactcard.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/pages/artifacts/artifactweb.h"

namespace talvo {

ArtifactOpening::ArtifactOpening(const RunnerSource &source)
    : m_files(source)
{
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
        // A gate of its own that asks nothing: the preview takes no clicks anyway.
        auto *links = new ArtifactLinkGate;
        QWidget *preview = web->makePage({ref, QStringLiteral("index.html"), &m_files, links, false, 1.0}, parent);
        links->setParent(preview);
        return preview;
    });
}

ArtifactOpening::~ArtifactOpening()
{
    ArtifactCard::setOpener({});
    ArtifactCard::setPreviewMaker({});
}

} // namespace talvo

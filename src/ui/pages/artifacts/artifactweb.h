#pragma once

// The artifact views that need the web engine or Qt PDF (pages, canvas frames and PDF files)
// come from the web module, loaded the first time one is made, so the program starts
// without those libraries (see ui/character/webhostmodule.h). The ui tests link them in.

#include "core/records/artifacts/artifact.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace talvo {

class ArtifactFiles;
class ArtifactLinkGate;

class ArtifactWeb
{
public:
    struct Page
    {
        ArtifactRef ref;
        QString path; // the file opened first
        const ArtifactFiles *files = nullptr; // none: every file fails
        ArtifactLinkGate *links = nullptr; // outlives the view
        bool scripts = true;
        double zoom = 1.0;
        // False for a picture of the page that takes no input: a scroll bar nobody can move
        // is not drawn.
        bool scrollBars = true;
    };

    virtual ~ArtifactWeb() = default;

    // A web view of one artifact page; the caller owns it.
    virtual QWidget *makePage(const Page &page, QWidget *parent) = 0;
    // The page zoom of a view makePage made, within what the engine draws (0.25 to 3).
    virtual void setZoom(QWidget *page, double zoom) = 0;
    // A PDF document shown page after page at the view's width; bytes that are not a PDF
    // show nothing. Its links stay inert.
    virtual QWidget *makePdf(const QByteArray &bytes, QWidget *parent) = 0;
};

// Before the web engine starts: WebRTC sends nothing but through a proxy, and there is none,
// so an artifact's page reaches no one over UDP from any frame, the user script or not.
void addArtifactWebFlags();

// The module's maker, loaded on first use; none when the module can't be loaded (the log
// says why).
ArtifactWeb *artifactWeb();

// A program that links the web views in (the ui tests) hands over its maker instead.
void useLinkedArtifactWeb(ArtifactWeb *web);

} // namespace talvo

// What the application finds in the module: the maker, which lives as long as the module.
extern "C" Q_DECL_EXPORT talvo::ArtifactWeb *talvo_artifactWeb();

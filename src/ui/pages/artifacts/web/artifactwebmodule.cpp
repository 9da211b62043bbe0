// What the program finds in the web module for artifacts (see ui/pages/artifacts/artifactweb.h).
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/artifacts/web/artifactwebview.h"
#include "ui/pages/artifacts/web/pdfpage.h"

namespace talvo {

namespace {

class ModuleArtifactWeb : public ArtifactWeb
{
public:
    QWidget *makePage(const Page &page, QWidget *parent) override
    {
        auto *view =
            new ArtifactWebView(page.ref, page.path, page.files, page.links, page.scripts, page.scrollBars, parent);
        // setZoom() clamps to the view's range, so a page asked for at 5 opens at 3.
        view->setZoom(page.zoom);
        return view;
    }

    void setZoom(QWidget *page, double zoom) override
    {
        // A widget of another class, such as a PdfPage, fails the cast and is left as it is.
        if (auto *view = qobject_cast<ArtifactWebView *>(page))
            view->setZoom(zoom);
    }

    QWidget *makePdf(const QByteArray &bytes, QWidget *parent) override { return new PdfPage(bytes, parent); }
};

} // namespace

} // namespace talvo

talvo::ArtifactWeb *talvo_artifactWeb()
{
    // One maker for the whole process, built on the first call; callers must not delete it.
    static talvo::ModuleArtifactWeb web;
    return &web;
}

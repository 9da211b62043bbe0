#include "ui/web/webenginesetup.h"

#include "ui/character/webcharacterhost.h"
#include "ui/web/artifactscheme.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace talvo {

void setUpWebEngine()
{
    registerArtifactScheme();
    registerCharacterScheme();
    // Qt Quick takes its renderer once, before its first window; a later request only warns.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
}

} // namespace talvo

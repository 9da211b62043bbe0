// The web engine learns its schemes, and finds its shared context set aside, before the
// application exists, as in the program; only this program shows web pages, so only it sets
// them up, with the web host built in instead of its module.
#include "support/beforeapplication.h"
#include "ui/character/webcharacterhost.h"
#include "ui/character/webhostmodule.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/web/artifactscheme.h"
#include "ui/web/characterscheme.h"

#include <unistd.h>

namespace {

const talvo::test::BeforeApplication webEngine([] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing --renderer-process-limit=1");
    talvo::addArtifactWebFlags();
    talvo::reserveSharedGraphicsContext();
    talvo::useSoftwareQuickRenderer();
    talvo::registerCharacterScheme();
    talvo::registerArtifactScheme();
    talvo::useLinkedWebCharacterHost(&talvo_makeWebCharacterHost);
    talvo::useLinkedArtifactWeb(talvo_artifactWeb());
});

} // namespace

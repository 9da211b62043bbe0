/*
 * Registers both custom schemes; each call skips one already known.
 */
#include "ui/web/webenginesetup.h"

#include "ui/web/artifactscheme.h"
#include "ui/web/characterscheme.h"

namespace talvo {

void setUpWebEngine()
{
    registerArtifactScheme();
    registerCharacterScheme();
}

} // namespace talvo

/*
 * Registers the character's scheme with the web engine; a name the engine already knows ends the
 * call early, so repeating it changes nothing.
 */
#include "ui/web/characterscheme.h"

#include <QWebEngineUrlScheme>

namespace talvo {

void registerCharacterScheme()
{
    if (QWebEngineUrlScheme::schemeByName(characterScheme).name() == characterScheme)
        return;
    QWebEngineUrlScheme talvo(characterScheme);
    talvo.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    talvo.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(talvo);
}

} // namespace talvo

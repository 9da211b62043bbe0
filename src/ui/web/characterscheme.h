#pragma once

// The "talvo" scheme: the character's web view reaches its page's own files through it, and
// nothing else. Part of the web module, beside the artifacts' scheme: the web engine learns
// its schemes once, before whichever profile comes first.

#include <QByteArray>

namespace talvo {

inline const QByteArray characterScheme = "talvo";

// Tells the web engine of the scheme, once; before its first profile is made, whichever web
// view makes it. Host syntax, secure, with access to local content.
void registerCharacterScheme();

} // namespace talvo

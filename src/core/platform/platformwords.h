#pragma once

#include <QString>

namespace talvo {

// Sentences of the application sometimes name things of another desktop platform ("this
// Mac", "Keychain"). This puts the Linux words in their place, from one table, so that
// every such sentence reads the same way.
QString platformWords(QString sentence);

} // namespace talvo

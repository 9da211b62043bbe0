#pragma once

// A file's type told by its name alone, as the shared MIME database knows it.

#include <QMimeType>
#include <QString>

namespace talvo {

// The type that `name`'s extension gives, or the default type. A name from outside may hold a
// NUL, which Qt 6.4's database does not survive: such a name gets the default type unasked.
QMimeType mimeTypeByName(const QString &name);

} // namespace talvo

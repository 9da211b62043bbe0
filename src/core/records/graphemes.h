#pragma once

#include <QStringView>

namespace talvo {

// Where the user-perceived character (extended grapheme cluster) that starts at `from` ends.
// The rules read forward only, so a text's first n characters are, as a text of their own,
// exactly n characters: cutting never changes what is counted. QTextBoundaryFinder in Qt 6.4
// is not so: after a regional indicator or a joiner it can look ahead, place a boundary
// before a spacing mark and even inside a surrogate pair.
qsizetype graphemeEnd(QStringView text, qsizetype from);

} // namespace talvo

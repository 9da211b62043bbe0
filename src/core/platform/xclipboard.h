#pragma once

// The X clipboard's text as its owner wrote it. Qt reads the UTF8_STRING target through
// QString::fromUtf8, which takes a leading U+FEFF for a byte-order mark and drops it; what
// terminals and xclip offer is that target alone. Here it is asked for on a connection of its
// own and its bytes come back as they were sent.

#include <QByteArray>

#include <chrono>
#include <optional>

namespace talvo {

// The UTF8_STRING bytes of the clipboard; none off X11, without an owner that offers them, for
// an answer too large to come at once, or when none came within `deadline`.
std::optional<QByteArray> xClipboardUtf8(std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

} // namespace talvo

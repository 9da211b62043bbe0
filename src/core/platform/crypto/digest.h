#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace talvo::crypto {

// SHA-256 of `data`: 32 bytes.
QByteArray sha256(QByteArrayView data);

// `count` bytes from the system's secure random source; throws Error when it has none.
QByteArray randomBytes(qsizetype count);

} // namespace talvo::crypto

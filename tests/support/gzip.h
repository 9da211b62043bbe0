#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace talvo::test {

// `data`, `repeat` times over, compressed with zlib as one gzip member: a gigabyte of zeros
// is gzip(QByteArray(1 << 20, '\0'), 1024), about a megabyte.
QByteArray gzip(QByteArrayView data, int repeat = 1);

} // namespace talvo::test

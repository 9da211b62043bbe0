/*
 * Feeds the same buffer to one zlib stream again and again, so that the whole input never has to
 * be in memory.
 */
#include "support/gzip.h"

#include <zlib.h>

namespace talvo::test {

QByteArray gzip(QByteArrayView data, int repeat)
{
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("zlib could not start");
    QByteArray out;
    char piece[64 * 1024];
    for (int round = 0; round < repeat; ++round) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        stream.avail_in = uInt(data.size());
        const int flush = round + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        // A piece filled to its end may mean that more output waits, so deflate runs again until
        // it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            out.append(piece, qsizetype(sizeof piece - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace talvo::test

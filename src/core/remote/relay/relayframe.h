#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace talvo {

struct RelayRequestHead;
struct RunnerRequest;

// One plaintext message of the relay session: which stream it belongs to, what it does,
// and its payload. Stream 0 is the connection's own.
struct RelayFrame
{
    enum class Kind : quint8 { open = 0, data = 1, end = 2, reset = 3 };

    quint32 stream = 0;
    Kind kind = Kind::open;
    QByteArray payload;

    bool operator==(const RelayFrame &) const = default;

    // Four stream bytes big-endian, the kind byte, the payload.
    QByteArray encoded() const;
    // Nothing for fewer than five bytes or a kind byte of 4 or more.
    static std::optional<RelayFrame> decoding(QByteArrayView bytes);
    static std::optional<Kind> kindOf(quint8 byte);
};

// The largest body chunk a request sends in one frame.
inline constexpr qsizetype relayRequestChunk = 65536;

// The head of a runner request as it travels: "GET" for no method, the percent-encoded path
// ("/" when empty) and query, header names lower-cased with a later duplicate winning.
RelayRequestHead relayRequestHead(const RunnerRequest &request);

// A request as frames on `stream`: open with the head, the body in chunks of 64 KiB, end.
QList<RelayFrame> relayRequestFrames(quint32 stream, const RunnerRequest &request);

} // namespace talvo

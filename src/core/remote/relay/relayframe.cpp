/*
 * Converts between frames and bytes, and splits a runner request into frames. A frame is a
 * big-endian 32-bit stream number, one kind byte and the payload, which runs to the end. A request
 * becomes an open frame with its JSON head, data frames for the body, and an end frame.
 */
#include "core/remote/relay/relayframe.h"

#include "core/records/coding/json.h"
#include "core/records/relay/relayheads.h"
#include "core/runner/runnerrequest.h"

#include <QtEndian>

namespace talvo {

QByteArray RelayFrame::encoded() const
{
    QByteArray bytes(5 + payload.size(), Qt::Uninitialized);
    qToBigEndian<quint32>(stream, bytes.data());
    bytes[4] = char(kind);
    std::copy(payload.cbegin(), payload.cend(), bytes.begin() + 5);
    return bytes;
}

std::optional<RelayFrame::Kind> RelayFrame::kindOf(quint8 byte)
{
    // Relies on reset being the highest kind; one added after it would be refused here.
    if (byte > quint8(Kind::reset))
        return std::nullopt;
    return Kind(byte);
}

std::optional<RelayFrame> RelayFrame::decoding(QByteArrayView bytes)
{
    // Five bytes are enough, as an end frame has no payload.
    if (bytes.size() < 5)
        return std::nullopt;
    const std::optional<Kind> kind = kindOf(quint8(bytes[4]));
    if (!kind)
        return std::nullopt;
    return RelayFrame{qFromBigEndian<quint32>(bytes.data()), *kind, bytes.sliced(5).toByteArray()};
}

RelayRequestHead relayRequestHead(const RunnerRequest &request)
{
    RelayRequestHead head;
    head.method = request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
    head.path = request.url.path(QUrl::FullyEncoded);
    if (head.path.isEmpty())
        head.path = QStringLiteral("/");
    if (request.url.hasQuery())
        head.path += u'?' + request.url.query(QUrl::FullyEncoded);
    for (const auto &[name, value] : request.headers)
        head.headers.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(value));
    return head;
}

QList<RelayFrame> relayRequestFrames(quint32 stream, const RunnerRequest &request)
{
    const QByteArray head = toJsonBytes(relayRequestHead(request));
    const QByteArray body = request.body.value_or(QByteArray());
    QList<RelayFrame> frames;
    // Rounds up: a body one byte longer than a chunk needs two data frames, four frames in all. An
    // empty body gives just open and end.
    frames.reserve(2 + (body.size() + relayRequestChunk - 1) / relayRequestChunk);
    frames.append({stream, RelayFrame::Kind::open, head});
    for (qsizetype offset = 0; offset < body.size(); offset += relayRequestChunk)
        frames.append({stream, RelayFrame::Kind::data, body.mid(offset, relayRequestChunk)});
    frames.append({stream, RelayFrame::Kind::end, {}});
    return frames;
}

} // namespace talvo

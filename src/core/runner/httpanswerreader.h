#pragma once

#include "core/runner/runnerrequest.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace talvo {

class Inflater;

// Reads one HTTP/1.1 answer as its bytes arrive: the head (after any 1xx heads), then the
// body in the framing the head gives (a length, chunks, or up to the close), with the
// transfer and content codings it names undone. It throws RunnerTransportError (broken) for
// bytes that are not such an answer, and RunnerError when more body waits untaken than its
// size limit, counted after decompression.
class HttpAnswerReader
{
public:
    HttpAnswerReader(QByteArrayView method, qsizetype sizeLimit);
    ~HttpAnswerReader();
    HttpAnswerReader(const HttpAnswerReader &) = delete;
    HttpAnswerReader &operator=(const HttpAnswerReader &) = delete;

    void read(QByteArray bytes);
    // Reads what `device` holds; a plain body goes from the device straight to its place.
    void readFrom(QIODevice &device);
    // The connection has closed: throws unless that is where the answer ends.
    void readClose();

    bool hasHead() const { return m_state != State::head; }
    const RunnerResponse &response() const { return m_response; }
    // Whether the whole answer has arrived.
    bool isComplete() const { return m_state == State::complete; }
    // The body read since the last call, decoded.
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    bool hasBody() const { return !m_body.isEmpty(); }

private:
    enum class State { head, lengthBody, closeBody, chunkSize, chunkData, chunkEnd, trailers, complete };

    // Each returns false when it needs more bytes than there are.
    bool readHead();
    bool readChunkSize();
    bool readChunkEnd();
    bool readTrailers();
    void readBodyBytes(qsizetype most);
    void startBody();
    void complete();
    void appendBody(QByteArrayView bytes);
    // Room for `more` bytes at the body's end, growing it no further than the limit.
    void makeRoom(qsizetype more);
    // How much of the device may go straight into the body.
    qint64 directBodySize(qint64 available) const;
    qsizetype unreadSize() const { return m_buffer.size() - m_at; }
    // The next line without its line break, when a whole line has arrived.
    std::optional<QByteArray> takeLine(qsizetype limit);

    QByteArray m_method;
    qsizetype m_sizeLimit;
    State m_state = State::head;
    QByteArray m_buffer;
    qsizetype m_at = 0; // where the unread bytes of m_buffer begin
    qsizetype m_headSize = 0;
    RunnerResponse m_response;
    qint64 m_remaining = 0; // of the length, or of the chunk
    QByteArray m_body;
    // The codings to undo, in the order they are undone; each feeds the next, the last the body.
    std::vector<std::unique_ptr<Inflater>> m_decoders;
};

} // namespace talvo

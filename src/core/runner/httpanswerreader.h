#pragma once

#include "core/runner/runnerrequest.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace talvo {

class Inflater;

// Reads one HTTP/1.1 answer as its bytes arrive: the head (after any 1xx heads), then the
// body in the framing the head gives (a length, chunks, or up to the close), decompressed
// when the runner compressed it. It throws RunnerTransportError (broken) for bytes that are
// not such an answer, and RunnerError when more waits unread than runnerSizeLimit.
class HttpAnswerReader
{
public:
    explicit HttpAnswerReader(QByteArrayView method);
    ~HttpAnswerReader();
    HttpAnswerReader(const HttpAnswerReader &) = delete;
    HttpAnswerReader &operator=(const HttpAnswerReader &) = delete;

    void read(QByteArray bytes);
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
    qsizetype unreadSize() const { return m_buffer.size() - m_at; }
    // The next line without its line break, when a whole line has arrived.
    std::optional<QByteArray> takeLine(qsizetype limit);

    QByteArray m_method;
    State m_state = State::head;
    QByteArray m_buffer;
    qsizetype m_at = 0; // where the unread bytes of m_buffer begin
    qsizetype m_headSize = 0;
    RunnerResponse m_response;
    qint64 m_remaining = 0; // of the length, or of the chunk
    QByteArray m_body;
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace talvo

#include "core/runner/httpanswerreader.h"

#include "core/runner/runnererror.h"

#include <QScopeGuard>

#include <zlib.h>

#include <cctype>
#include <cstring>

namespace talvo {

namespace {

// Far above any head or chunk line a runner sends.
constexpr qsizetype headLimit = 64 * 1024;
constexpr qsizetype lineLimit = 4 * 1024;

[[noreturn]] void notHttp(const char *why)
{
    throw RunnerTransportError(RunnerTransportError::Reason::broken, QString::fromLatin1(why));
}

[[noreturn]] void tooLarge() { throw RunnerError(QStringLiteral("The runner's answer is larger than Talvo accepts.")); }

bool isToken(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c <= ' ' || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

} // namespace

// Undoes "gzip" or "deflate" (with or without its zlib wrapper) as the body arrives.
class Inflater
{
public:
    explicit Inflater(bool gzip)
        : m_gzip(gzip)
    {
    }
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Appends what `bytes` decode to; the output waiting in `out` never passes the limit.
    void inflate(QByteArrayView bytes, QByteArray &out)
    {
        m_pending += bytes;
        if (!m_started) {
            if (!m_gzip && m_pending.size() < 2)
                return;
            // "deflate" is meant to carry the zlib wrapper, and some servers leave it out.
            const auto first = static_cast<unsigned char>(m_pending[0]);
            const auto second = m_pending.size() > 1 ? static_cast<unsigned char>(m_pending[1]) : 0;
            const bool wrapped = (first & 0x0f) == 8 && (first * 256 + second) % 31 == 0;
            const int windowBits = m_gzip ? 15 + 16 : wrapped ? 15 : -15;
            if (inflateInit2(&m_stream, windowBits) != Z_OK)
                notHttp("the decompressor could not start");
            m_started = true;
        }
        m_stream.next_in = reinterpret_cast<Bytef *>(m_pending.data());
        m_stream.avail_in = uInt(m_pending.size());
        char piece[16 * 1024];
        while (!m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(piece);
            m_stream.avail_out = sizeof piece;
            const int result = ::inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                notHttp("the compressed answer is damaged");
            out.append(piece, qsizetype(sizeof piece - m_stream.avail_out));
            if (out.size() > runnerSizeLimit)
                tooLarge();
            m_ended = result == Z_STREAM_END;
            // Room left over: zlib has given all it can from the input so far.
            if (m_stream.avail_out != 0)
                break;
        }
        m_pending.remove(0, m_pending.size() - qsizetype(m_stream.avail_in));
    }

    void finish() const
    {
        if (m_started && !m_ended)
            notHttp("the compressed answer ended early");
    }

private:
    bool m_gzip;
    bool m_started = false;
    bool m_ended = false;
    z_stream m_stream{};
    QByteArray m_pending;
};

HttpAnswerReader::HttpAnswerReader(QByteArrayView method, qsizetype sizeLimit)
    : m_method(method.toByteArray())
    , m_sizeLimit(sizeLimit)
{
}

HttpAnswerReader::~HttpAnswerReader() = default;

void HttpAnswerReader::read(QByteArray bytes)
{
    if (m_buffer.isEmpty())
        m_buffer = std::move(bytes); // what arrived is shared, not copied, where it can be
    else
        m_buffer += bytes;
    // Bytes are consumed by moving a position, and dropped once per call: an answer of many
    // tiny chunks must not move the rest of the buffer once per chunk.
    const auto dropRead = qScopeGuard([this] {
        m_buffer.remove(0, m_at);
        m_at = 0;
    });
    for (;;) {
        switch (m_state) {
        case State::head:
            if (!readHead())
                return;
            break;
        case State::lengthBody:
            readBodyBytes(qsizetype(std::min<qint64>(m_remaining, unreadSize())));
            if (m_remaining == 0)
                complete();
            if (unreadSize() == 0 || m_state == State::complete)
                return;
            break;
        case State::closeBody:
            readBodyBytes(unreadSize());
            return;
        case State::chunkSize:
            if (!readChunkSize())
                return;
            break;
        case State::chunkData:
            readBodyBytes(qsizetype(std::min<qint64>(m_remaining, unreadSize())));
            if (m_remaining > 0)
                return;
            m_state = State::chunkEnd;
            break;
        case State::chunkEnd:
            if (!readChunkEnd())
                return;
            break;
        case State::trailers:
            if (!readTrailers())
                return;
            break;
        case State::complete:
            // Bytes after a whole answer: the connection is ours alone and is closed anyway.
            m_at = m_buffer.size();
            return;
        }
    }
}

void HttpAnswerReader::readClose()
{
    if (m_state == State::closeBody) {
        complete();
        return;
    }
    if (m_state == State::complete)
        return;
    if (m_state == State::head)
        notHttp(m_headSize == 0 && unreadSize() == 0 ? "closed without an answer" : "closed inside the answer's head");
    notHttp("the answer ended before its end");
}

std::optional<QByteArray> HttpAnswerReader::takeLine(qsizetype limit)
{
    const qsizetype end = m_buffer.indexOf('\n', m_at);
    if ((end < 0 ? unreadSize() : end - m_at) > limit)
        notHttp("a line of the answer is too long");
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.sliced(m_at, end - m_at);
    m_at = end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpAnswerReader::readHead()
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', m_at);
        const qsizetype length = end < 0 ? unreadSize() : end + 1 - m_at;
        if (m_headSize + length > headLimit)
            tooLarge();
        if (end < 0)
            return false;
        m_headSize += length;
        const std::optional<QByteArray> line = takeLine(headLimit);
        if (!m_response.status) {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line->split(' ');
            bool isNumber = false;
            const int status = parts.value(1).toInt(&isNumber);
            if (!line->startsWith("HTTP/1.") || parts.size() < 2 || parts.at(1).size() != 3 || !isNumber)
                notHttp("not an HTTP answer");
            m_response.status = status;
            continue;
        }
        if (!line->isEmpty()) {
            const qsizetype colon = line->indexOf(':');
            if (colon <= 0 || !isToken(QByteArrayView(*line).first(colon)))
                notHttp("a header of the answer is malformed");
            m_response.headers.append({line->left(colon), line->mid(colon + 1).trimmed()});
            continue;
        }
        // The end of a head. An interim answer ("100 Continue") is followed by the real one.
        if (*m_response.status >= 100 && *m_response.status <= 199) {
            m_response = {};
            m_headSize = 0;
            continue;
        }
        startBody();
        return true;
    }
}

void HttpAnswerReader::startBody()
{
    const QByteArray encoding = m_response.header("Content-Encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
        m_inflater = std::make_unique<Inflater>(encoding != "deflate");
    else if (!encoding.isEmpty() && encoding != "identity")
        notHttp("the answer's Content-Encoding is unknown");

    const int status = *m_response.status;
    if (m_method == "HEAD" || status == 204 || status == 304) {
        m_state = State::complete;
        return;
    }
    const QByteArray transfer = m_response.header("Transfer-Encoding").trimmed().toLower();
    if (!transfer.isEmpty()) {
        if (!transfer.endsWith("chunked"))
            notHttp("the answer's Transfer-Encoding is unknown");
        m_state = State::chunkSize;
        return;
    }
    const QByteArray length = m_response.header("Content-Length").trimmed();
    if (length.isEmpty()) {
        m_state = State::closeBody;
        return;
    }
    bool isNumber = false;
    m_remaining = length.toLongLong(&isNumber);
    if (!isNumber || m_remaining < 0 || !std::isdigit(static_cast<unsigned char>(length.front())))
        notHttp("the answer's Content-Length is malformed");
    m_state = State::lengthBody;
    if (m_remaining == 0)
        complete();
}

bool HttpAnswerReader::readChunkSize()
{
    const std::optional<QByteArray> line = takeLine(lineLimit);
    if (!line)
        return false;
    // "1a;name=value": the extensions after ";" mean nothing to us.
    const qsizetype extensions = line->indexOf(';');
    const QByteArray digits = (extensions < 0 ? *line : line->left(extensions)).trimmed();
    bool isNumber = false;
    const qint64 size = digits.toLongLong(&isNumber, 16);
    if (digits.isEmpty() || !isNumber || size < 0 || !std::isxdigit(static_cast<unsigned char>(digits.front())))
        notHttp("a chunk of the answer is malformed");
    m_remaining = size;
    m_state = size == 0 ? State::trailers : State::chunkData;
    return true;
}

bool HttpAnswerReader::readChunkEnd()
{
    const std::optional<QByteArray> line = takeLine(lineLimit);
    if (!line)
        return false;
    if (!line->isEmpty())
        notHttp("a chunk of the answer is longer than its size");
    m_state = State::chunkSize;
    return true;
}

bool HttpAnswerReader::readTrailers()
{
    for (;;) {
        const std::optional<QByteArray> line = takeLine(lineLimit);
        if (!line)
            return false;
        if (line->isEmpty()) {
            complete();
            return true;
        }
    }
}

void HttpAnswerReader::complete()
{
    if (m_inflater)
        m_inflater->finish();
    m_state = State::complete;
}

void HttpAnswerReader::readBodyBytes(qsizetype most)
{
    if (!m_inflater && m_at == 0 && most == m_buffer.size() && m_body.isEmpty() && most <= m_sizeLimit)
        m_body = m_buffer; // all of it: shared
    else
        appendBody(QByteArrayView(m_buffer).sliced(m_at, most));
    m_at += most;
    if (m_state != State::closeBody)
        m_remaining -= most;
}

void HttpAnswerReader::appendBody(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_inflater) {
        m_inflater->inflate(bytes, m_body);
        return;
    }
    if (m_body.size() + bytes.size() > m_sizeLimit)
        tooLarge();
    m_body += bytes;
}

} // namespace talvo

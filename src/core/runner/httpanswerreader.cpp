#include "core/runner/httpanswerreader.h"

#include "core/runner/runnererror.h"

#include <QIODevice>
#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/1.1 200 OK": the version, a space, a status of 100 to 999 in exactly three digits, then a
// space and the reason (which may be empty or missing).
int statusOf(QByteArrayView line)
{
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ' || line[9] < '1'
        || line[9] > '9' || !isDigit(line[10]) || !isDigit(line[11]) || (line.size() > 12 && line[12] != ' '))
        notHttp("not an HTTP answer");
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

// The elements of every field named `name`, trimmed and lower-cased: "a, b" and two fields
// "a" and "b" read alike.
QList<QByteArray> listOf(const RunnerHeaders &headers, QByteArrayView name)
{
    QList<QByteArray> list;
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &element : value.split(',')) {
            if (QByteArray trimmed = element.trimmed().toLower(); !trimmed.isEmpty())
                list.append(std::move(trimmed));
        }
    }
    return list;
}

// For each coding in `codings` but "identity", last first: gzip (true) or deflate (false).
std::vector<bool> codingsToUndo(const QList<QByteArray> &codings, const char *unknown)
{
    std::vector<bool> undo;
    for (auto coding = codings.crbegin(); coding != codings.crend(); ++coding) {
        if (*coding == "gzip" || *coding == "x-gzip")
            undo.push_back(true);
        else if (*coding == "deflate")
            undo.push_back(false);
        else if (*coding != "identity")
            notHttp(unknown);
    }
    return undo;
}

} // namespace

// Undoes "gzip" or "deflate" (with or without its zlib wrapper) as the body arrives, in steps
// of a bounded size handed to its sink: a small body that inflates to gigabytes is stopped by
// the sink's limit, never inflated whole.
class Inflater
{
public:
    using Sink = std::function<void(QByteArrayView)>;

    Inflater(bool gzip, Sink sink)
        : m_gzip(gzip)
        , m_sink(std::move(sink))
    {
    }
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    void inflate(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        QByteArray joined;
        if (!m_started) {
            if (!m_first.isEmpty()) {
                joined = std::exchange(m_first, {});
                joined += bytes;
                bytes = joined;
            }
            // "deflate" is meant to carry the zlib wrapper, and some servers leave it out: the
            // first two bytes tell.
            if (!m_gzip && bytes.size() < 2) {
                m_first = bytes.toByteArray();
                return;
            }
            int windowBits = 15 + 16; // gzip
            if (!m_gzip) {
                const auto lead = static_cast<unsigned char>(bytes[0]);
                windowBits = (lead & 0x0f) == 8 && (lead * 256 + static_cast<unsigned char>(bytes[1])) % 31 == 0 ? 15
                                                                                                                 : -15;
            }
            if (inflateInit2(&m_stream, windowBits) != Z_OK)
                notHttp("the decompressor could not start");
            m_started = true;
        }
        inflateSome(bytes);
    }

    void finish() const
    {
        if ((m_started && !m_ended) || !m_first.isEmpty())
            notHttp("the compressed answer ended early");
    }

private:
    void inflateSome(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            if (m_ended) {
                // RFC 1952 lets a gzip body hold several members, one after another; anything
                // after a zlib or raw stream is not part of the answer.
                if (!m_gzip)
                    notHttp("the compressed answer is damaged");
                inflateReset(&m_stream);
                m_ended = false;
            }
            const auto taken = uInt(std::min<qsizetype>(bytes.size(), 1 << 30));
            m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
            m_stream.avail_in = taken;
            do {
                m_stream.next_out = reinterpret_cast<Bytef *>(m_step.data());
                m_stream.avail_out = uInt(m_step.size());
                const int result = ::inflate(&m_stream, Z_NO_FLUSH);
                if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                    notHttp("the compressed answer is damaged");
                const qsizetype produced = qsizetype(m_step.size() - m_stream.avail_out);
                if (produced > 0)
                    m_sink(QByteArrayView(m_step.data(), produced));
                if (result == Z_STREAM_END) {
                    m_ended = true;
                    break;
                }
                if (result == Z_BUF_ERROR && m_stream.avail_in != 0)
                    notHttp("the compressed answer is damaged");
            } while (m_stream.avail_out == 0 || m_stream.avail_in != 0);
            bytes = bytes.sliced(taken - m_stream.avail_in);
        }
    }

    bool m_gzip;
    Sink m_sink;
    bool m_started = false;
    bool m_ended = false; // at the end of a stream (or of a gzip member)
    z_stream m_stream{};
    QByteArray m_first; // the first byte of a "deflate" body, while the second is awaited
    std::array<char, 64 * 1024> m_step;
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

void HttpAnswerReader::readFrom(QIODevice &device)
{
    // Heads and compressed bodies are read in pieces of this size; the lines between chunks
    // of a plain body one by one, so that their data is left to go straight to the body.
    constexpr qint64 piece = 64 * 1024;
    for (qint64 available = device.bytesAvailable(); available > 0 && m_state != State::complete;
         available = device.bytesAvailable()) {
        const qint64 direct = directBodySize(available);
        if (direct == 0) {
            const bool betweenChunks = m_decoders.empty()
                && (m_state == State::chunkSize || m_state == State::chunkEnd || m_state == State::trailers);
            QByteArray bytes = betweenChunks ? device.readLine(lineLimit + 2) : device.read(std::min(available, piece));
            if (bytes.isEmpty())
                return;
            read(std::move(bytes));
            continue;
        }
        const qsizetype at = m_body.size();
        makeRoom(qsizetype(direct));
        m_body.resize(at + qsizetype(direct));
        const qint64 got = device.read(m_body.data() + at, direct);
        m_body.resize(at + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            return;
        if (m_state == State::closeBody)
            continue;
        m_remaining -= got;
        if (m_remaining == 0 && m_state == State::lengthBody)
            complete();
        else if (m_remaining == 0)
            m_state = State::chunkEnd;
    }
}

qint64 HttpAnswerReader::directBodySize(qint64 available) const
{
    if (!m_decoders.empty() || unreadSize() > 0)
        return 0;
    switch (m_state) {
    case State::lengthBody:
    case State::chunkData:
        return std::min(available, m_remaining);
    case State::closeBody:
        return available;
    default:
        return 0;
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
            m_response.status = statusOf(*line);
            continue;
        }
        // A lone CR or a NUL inside a field would reach whoever reads the value: RFC 9110
        // leaves the choice of refusing or replacing it, and a server that sends one is broken.
        if (line->contains('\r') || line->contains('\0'))
            notHttp("a header of the answer is malformed");
        if (line->startsWith(' ') || line->startsWith('\t')) {
            // A field value folded onto the next line: the fold reads as one space.
            if (m_response.headers.isEmpty())
                notHttp("a header of the answer is malformed");
            QByteArray &value = m_response.headers.last().second;
            const QByteArray more = line->trimmed();
            if (!value.isEmpty() && !more.isEmpty())
                value += ' ';
            value += more;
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
    const std::vector<bool> content =
        codingsToUndo(listOf(m_response.headers, "Content-Encoding"), "the answer's Content-Encoding is unknown");
    const int status = *m_response.status;
    if (m_method == "HEAD" || status == 204 || status == 304) {
        m_state = State::complete;
        return;
    }

    QList<QByteArray> transfer = listOf(m_response.headers, "Transfer-Encoding");
    const bool hasTransfer = !transfer.isEmpty();
    const bool chunked = hasTransfer && transfer.last() == "chunked";
    if (chunked)
        transfer.removeLast();
    // The codings are undone in the reverse of the order they were applied in: the transfer
    // codings once the chunks are taken apart, then the content codings.
    std::vector<bool> undo = codingsToUndo(transfer, "the answer's Transfer-Encoding is unknown");
    undo.insert(undo.end(), content.cbegin(), content.cend());
    for (auto gzip = undo.crbegin(); gzip != undo.crend(); ++gzip) {
        Inflater::Sink sink = [this](QByteArrayView bytes) { appendBody(bytes); };
        if (!m_decoders.empty())
            sink = [next = m_decoders.front().get()](QByteArrayView bytes) { next->inflate(bytes); };
        m_decoders.insert(m_decoders.begin(), std::make_unique<Inflater>(*gzip, std::move(sink)));
    }

    if (hasTransfer) {
        // A response whose last transfer coding is not "chunked" ends with the connection.
        m_state = chunked ? State::chunkSize : State::closeBody;
        return;
    }
    const QList<QByteArray> lengths = listOf(m_response.headers, "Content-Length");
    if (lengths.isEmpty()) {
        m_state = State::closeBody;
        return;
    }
    // The same length may come more than once; two different ones leave the body's end unknown.
    for (const QByteArray &length : lengths) {
        if (length != lengths.first())
            notHttp("the answer's Content-Lengths differ");
    }
    const QByteArray &length = lengths.first();
    if (length.size() > 18 || !std::all_of(length.cbegin(), length.cend(), isDigit))
        notHttp("the answer's Content-Length is malformed");
    m_remaining = length.toLongLong();
    m_state = State::lengthBody;
    if (m_remaining == 0) {
        complete();
        return;
    }
    // A plain body of known length is read into one buffer made at its size.
    if (m_decoders.empty() && m_remaining <= m_sizeLimit)
        m_body.reserve(qsizetype(m_remaining));
}

bool HttpAnswerReader::readChunkSize()
{
    const std::optional<QByteArray> line = takeLine(lineLimit);
    if (!line)
        return false;
    // "1a;name=value": the extensions after ";" mean nothing to us.
    const qsizetype extensions = line->indexOf(';');
    const QByteArray digits = (extensions < 0 ? *line : line->left(extensions)).trimmed();
    // Hexadecimal digits alone: no sign, no "0x", nothing beyond 60 bits.
    if (digits.isEmpty() || digits.size() > 15 || !std::all_of(digits.cbegin(), digits.cend(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        notHttp("a chunk of the answer is malformed");
    m_remaining = digits.toLongLong(nullptr, 16);
    m_state = m_remaining == 0 ? State::trailers : State::chunkData;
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
    for (const std::unique_ptr<Inflater> &decoder : m_decoders)
        decoder->finish();
    m_state = State::complete;
}

void HttpAnswerReader::readBodyBytes(qsizetype most)
{
    if (most > 0) {
        const QByteArrayView bytes = QByteArrayView(m_buffer).sliced(m_at, most);
        if (!m_decoders.empty())
            m_decoders.front()->inflate(bytes);
        else if (m_at == 0 && most == m_buffer.size() && m_body.capacity() == 0 && most <= m_sizeLimit)
            m_body = m_buffer; // all of it, into no body yet: shared
        else
            appendBody(bytes);
    }
    m_at += most;
    if (m_state != State::closeBody)
        m_remaining -= most;
}

void HttpAnswerReader::makeRoom(qsizetype more)
{
    const qsizetype needed = m_body.size() + more;
    if (needed > m_sizeLimit)
        tooLarge();
    // Doubling, as appending would, but never past the limit.
    if (needed > m_body.capacity())
        m_body.reserve(std::min(std::max(needed, 2 * m_body.capacity()), m_sizeLimit));
}

void HttpAnswerReader::appendBody(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    makeRoom(bytes.size());
    m_body.append(bytes);
}

} // namespace talvo

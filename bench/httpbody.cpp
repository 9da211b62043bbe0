// How fast a 10 MiB answer body arrives over loopback HTTP: by its length, in chunks, and
// gzipped (its bytes per second counted after inflating), and by its length over TLS. The
// server writes from a thread of its own, as a real server would. The TLS server's key and
// certificate are made for the run with the openssl command.
//
//     build/bench/talvo_bench_httpbody

#include "core/platform/cancellation.h"
#include "core/runner/httptransport.h"
#include "support/gzip.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr qsizetype bodySize = 10 * 1024 * 1024;

// Job records of varied text, as a listing compresses.
QByteArray jsonBody()
{
    // Built on the first call and kept, so making the body is not repeated for each benchmark. The
    // fixed seed gives the same body in each run of one build.
    static const QByteArray body = [] {
        std::mt19937 random(33);
        QByteArray out;
        out.reserve(bodySize + 512);
        out += '[';
        // A record is well under 256 bytes, so the last one cannot pass the end. The resize below
        // therefore only pads with spaces, and the closing bracket brings the body to exactly
        // bodySize, the length run() compares with.
        while (out.size() < bodySize - 256) {
            out += R"({"id":")" + QByteArray::number(quint64(random()), 36) + R"(","title":"Fix the )"
                + QByteArray::number(quint64(random()) % 5000) + R"(th flaky test","status":"running","tokens":)"
                + QByteArray::number(quint64(random()) % 100000) + "},";
        }
        out.resize(bodySize - 1, ' ');
        out += ']';
        return out;
    }();
    return body;
}

// A key and a certificate for 127.0.0.1, made for this run, which Qt's sockets trust while the
// object lives.
class TlsIdentity
{
public:
    // Each early return leaves m_made false and the default configuration untouched; callers have
    // to ask isMade() before they use the files.
    TlsIdentity()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            return;
        QProcess make;
        // The key is written without a passphrase, so the server can load it with no prompt. The
        // alternative name holds the loopback address because url() connects by address, and the
        // client checks the certificate against that.
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), keyPath(), QStringLiteral("-out"), certificatePath(),
                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1")});
        QFile certificate(certificatePath());
        // The order of the tests counts: the certificate is opened only once openssl has ended
        // with success, when the file is complete.
        if (!make.waitForFinished(30'000) || make.exitCode() != 0 || !certificate.open(QIODevice::ReadOnly))
            return;
        m_before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = m_before;
        // The certificate is self-signed, so it has to be its own authority. The default
        // configuration holds for the whole process, which is why the destructor puts the former
        // one back.
        trusting.addCaCertificate(QSslCertificate(certificate.readAll()));
        QSslConfiguration::setDefaultConfiguration(trusting);
        m_made = true;
    }
    ~TlsIdentity()
    {
        if (m_made)
            QSslConfiguration::setDefaultConfiguration(m_before);
    }
    TlsIdentity(const TlsIdentity &) = delete;
    TlsIdentity &operator=(const TlsIdentity &) = delete;

    bool isMade() const { return m_made; }
    QString keyPath() const { return m_folder.filePath(QStringLiteral("key.pem")); }
    QString certificatePath() const { return m_folder.filePath(QStringLiteral("certificate.pem")); }

private:
    QTemporaryDir m_folder;
    QSslConfiguration m_before;
    bool m_made = false;
};

// Writes one answer to every connection, then closes it; over TLS when given an identity.
class LoopbackServer
{
public:
    explicit LoopbackServer(QByteArray answer, const TlsIdentity *tls = nullptr)
        : m_answer(std::move(answer))
    {
        if (tls) {
            m_tls = SSL_CTX_new(TLS_server_method());
            if (!m_tls
                || SSL_CTX_use_certificate_file(m_tls, QFile::encodeName(tls->certificatePath()).constData(),
                                                SSL_FILETYPE_PEM)
                    != 1
                || SSL_CTX_use_PrivateKey_file(m_tls, QFile::encodeName(tls->keyPath()).constData(), SSL_FILETYPE_PEM)
                    != 1)
                qFatal("the loopback server cannot take its key");
        }
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one, and getsockname() reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            qFatal("the loopback server cannot listen");
        m_port = ntohs(address.sin_port);
        // Started last: the thread reads the listener, the TLS context and the answer without a
        // lock, which holds because they are set before it starts and stay unchanged until it is
        // joined. Connections made before the first accept wait in the listen queue.
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down makes the waiting accept fail, which ends serve(). The descriptor
    // is closed only after the join, so its number cannot be reused while the thread still works
    // with it.
    ~LoopbackServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_tls);
    }

    QUrl url() const
    {
        const QLatin1StringView scheme(m_tls ? "https" : "http");
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/v1/jobs").arg(scheme).arg(m_port));
    }

private:
    // Serves one connection at a time, until accept fails.
    void serve()
    {
        for (;;) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            SSL *tls = m_tls ? SSL_new(m_tls) : nullptr;
            // Runs on each way out of the round, the continue after a failed handshake included.
            // TLS is ended before the socket beneath it is closed.
            const auto close = qScopeGuard([&] {
                if (tls) {
                    SSL_shutdown(tls);
                    SSL_free(tls);
                }
                ::close(connection);
            });
            if (tls && (SSL_set_fd(tls, connection) != 1 || SSL_accept(tls) != 1))
                continue;
            const auto receive = [&](char *into, int most) -> ssize_t {
                return tls ? SSL_read(tls, into, most) : ::recv(connection, into, size_t(most), 0);
            };
            const auto send = [&](const char *from, qsizetype size) -> ssize_t {
                // SSL_write takes an int, so a piece is held to 1 MiB. MSG_NOSIGNAL turns a client
                // that has gone into an error result instead of a signal that would end the
                // process.
                return tls ? SSL_write(tls, from, int(std::min<qsizetype>(size, 1 << 20)))
                           : ::send(connection, from, size_t(size), MSG_NOSIGNAL);
            };
            QByteArray request;
            char piece[4096];
            // The end of the headers may be split between two reads, so the search covers the
            // whole request so far, not just the last piece.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = receive(piece, sizeof piece);
                if (got <= 0)
                    break;
                request.append(piece, got);
            }
            // A send may take only part of what it is given, so the loop goes on from where the
            // last one stopped. It can block until the client reads, which is why the server needs
            // its own thread.
            for (qsizetype at = 0; at < m_answer.size();) {
                const ssize_t sent = send(m_answer.constData() + at, m_answer.size() - at);
                if (sent <= 0)
                    break;
                at += sent;
            }
        }
    }

    QByteArray m_answer;
    SSL_CTX *m_tls = nullptr;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The address is taken by value, because a coroutine may go on after its caller's temporaries are
// gone. Failure gives -1, which no body size equals.
QCoro::Task<qsizetype> fetch(QUrl url)
{
    talvo::RunnerRequest request{"GET", std::move(url)};
    try {
        const talvo::RunnerAnswer answer = co_await talvo::sendOverHttp(std::move(request), talvo::CancellationToken());
        co_return answer.body.size();
    } catch (const std::exception &) {
        co_return -1;
    }
}

// One server lasts for all rounds, but it closes after each answer, so each round also pays for a
// new connection and, over TLS, a handshake.
void run(benchmark::State &state, const QByteArray &answer, const TlsIdentity *tls = nullptr)
{
    LoopbackServer server(answer, tls);
    for (auto _ : state) {
        if (QCoro::waitFor(fetch(server.url())) != bodySize) {
            state.SkipWithError("the answer did not arrive whole");
            break;
        }
    }
    // Counts the size after decoding, so the gzipped answer is rated by its inflated bytes.
    state.SetBytesProcessed(state.iterations() * bodySize);
}

QByteArray byLength(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

void plainBody(benchmark::State &state) { run(state, byLength(jsonBody())); }
// Wall time is used because the server's thread and the waiting do not show in this thread's
// processor time.
BENCHMARK(plainBody)->Unit(benchmark::kMillisecond)->UseRealTime();

// In chunks of 16 KiB, as servers flush their output buffers.
QByteArray inChunks(const QByteArray &body)
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 10 MiB make 640 chunks, each led by its size in hexadecimal, 4000 for 16,384 bytes. The
    // chunk of size 0 at the end tells the client that the body is complete.
    for (qsizetype at = 0; at < body.size(); at += 16 * 1024) {
        const QByteArray chunk = body.mid(at, 16 * 1024);
        answer += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return answer + "0\r\n\r\n";
}

void chunkedBody(benchmark::State &state) { run(state, inChunks(jsonBody())); }
BENCHMARK(chunkedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over TLS, by its length and in chunks; the target is at least 150 MiB/s.
void runOverTls(benchmark::State &state, const QByteArray &answer)
{
    // Declared before run() is called and alive until after it, so the client trusts the
    // certificate for the whole measurement.
    const TlsIdentity tls;
    if (!tls.isMade()) {
        state.SkipWithError("needs the openssl command");
        return;
    }
    // Started after the certificate is made, so openssl's time stays out of the rate. 30 rounds in
    // 1.5 seconds are 300 MiB / 1.5 = 200 MiB/s, which meets the target. A miss changes only the
    // label.
    QElapsedTimer clock;
    clock.start();
    run(state, answer, &tls);
    const double rate =
        double(state.iterations() * bodySize) / (1024.0 * 1024.0) / (double(clock.nsecsElapsed()) / 1e9);
    state.SetLabel(rate >= 150 ? "target at least 150 MiB/s: met" : "target at least 150 MiB/s: missed");
}

void tlsBody(benchmark::State &state) { runOverTls(state, byLength(jsonBody())); }
BENCHMARK(tlsBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void tlsChunkedBody(benchmark::State &state) { runOverTls(state, inChunks(jsonBody())); }
BENCHMARK(tlsChunkedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void gzipBody(benchmark::State &state)
{
    const QByteArray compressed = talvo::test::gzip(jsonBody());
    state.counters["decodeRatio"] = double(bodySize) / double(compressed.size());
    // Content-Length has to be the compressed size, since it counts the bytes sent; run() still
    // expects bodySize after inflating.
    run(state,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: "
            + QByteArray::number(compressed.size()) + "\r\n\r\n" + compressed);
}
BENCHMARK(gzipBody)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

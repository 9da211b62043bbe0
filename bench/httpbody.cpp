// How fast a 10 MiB answer body arrives over loopback HTTP: by its length, in chunks, and
// gzipped (its bytes per second counted after inflating). The server writes from a thread of
// its own, as a real server would.
//
//     build/bench/talvo_bench_httpbody

#include "core/platform/cancellation.h"
#include "core/runner/httptransport.h"
#include "support/gzip.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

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
    static const QByteArray body = [] {
        std::mt19937 random(33);
        QByteArray out;
        out.reserve(bodySize + 512);
        out += '[';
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

// Writes one answer to every connection, then closes it.
class LoopbackServer
{
public:
    explicit LoopbackServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            qFatal("the loopback server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(m_port)); }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            QByteArray request;
            char piece[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::recv(connection, piece, sizeof piece, 0);
                if (got <= 0)
                    break;
                request.append(piece, got);
            }
            for (qsizetype at = 0; at < m_answer.size();) {
                const ssize_t sent =
                    ::send(connection, m_answer.constData() + at, size_t(m_answer.size() - at), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += sent;
            }
            ::close(connection);
        }
    }

    QByteArray m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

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

void run(benchmark::State &state, const QByteArray &answer)
{
    LoopbackServer server(answer);
    for (auto _ : state) {
        if (QCoro::waitFor(fetch(server.url())) != bodySize) {
            state.SkipWithError("the answer did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * bodySize);
}

void plainBody(benchmark::State &state)
{
    run(state,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bodySize)
            + "\r\n\r\n" + jsonBody());
}
BENCHMARK(plainBody)->Unit(benchmark::kMillisecond)->UseRealTime();

// In chunks of 16 KiB, as servers flush their output buffers.
void chunkedBody(benchmark::State &state)
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray body = jsonBody();
    for (qsizetype at = 0; at < body.size(); at += 16 * 1024) {
        const QByteArray chunk = body.mid(at, 16 * 1024);
        answer += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    run(state, answer + "0\r\n\r\n");
}
BENCHMARK(chunkedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void gzipBody(benchmark::State &state)
{
    const QByteArray compressed = talvo::test::gzip(jsonBody());
    state.counters["decodeRatio"] = double(bodySize) / double(compressed.size());
    run(state,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: "
            + QByteArray::number(compressed.size()) + "\r\n\r\n" + compressed);
}
BENCHMARK(gzipBody)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

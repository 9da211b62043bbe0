// What one runner call costs over loopback HTTP, each on a connection of its own: a status
// call with a small answer and a listing with a large one.
//
//     build/bench/talvo_bench_runnercalls

#include "core/platform/cancellation.h"
#include "core/runner/httptransport.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Answers every request with `body` and closes, as the runner answers a call.
class LoopbackRunner
{
public:
    explicit LoopbackRunner(qsizetype bodySize)
        : m_answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(bodySize) + "\r\n\r\n" + QByteArray(bodySize, 'x'))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().endsWith("\r\n\r\n"))
                        socket->write(m_answer);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/status").arg(m_server.serverPort())); }

private:
    QByteArray m_answer;
    QTcpServer m_server;
};

QCoro::Task<qsizetype> call(QUrl url)
{
    // A named request: g++ 12 frees a braced temporary passed to a coroutine twice.
    talvo::RunnerRequest request{"GET", std::move(url)};
    try {
        const talvo::RunnerAnswer answer = co_await talvo::sendOverHttp(std::move(request), talvo::CancellationToken());
        co_return answer.body.size();
    } catch (const std::exception &) {
        co_return -1;
    }
}

void runnerCall(benchmark::State &state)
{
    LoopbackRunner runner(state.range(0));
    for (auto _ : state) {
        if (QCoro::waitFor(call(runner.url())) != state.range(0)) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(runnerCall)->Arg(200)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

// 64 MiB of response data from the runner's end of the relay to the phone's, over loopback,
// sealed and opened on the way: the relay should carry 50 MB/s or more.
//
//     build/bench/talvo_bench_relaytransfer

#include "core/remote/relay/encryptedphonerelay.h"
#include "support/awaittask.h"
#include "support/fakerelaypeer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr qsizetype responseBytes = 64 * 1024 * 1024;
// The most a frame can carry within the session's message limit.
constexpr qsizetype chunkBytes = 262144 - 31;

// Read as a stream, as the event stream is: a whole answer that large is refused.
qsizetype fetchOnce(EncryptedPhoneRelay &relay)
{
    const std::unique_ptr<RunnerBodyStream> body = test::awaitTask(
        relay.stream(RunnerRequest{"GET", QUrl(QStringLiteral("talvo-relay://mac/v1/big")), {}, std::nullopt}, {}));
    qsizetype received = 0;
    while (const std::optional<QByteArray> chunk = test::awaitTask(body->nextChunk()))
        received += chunk->size();
    return received;
}

void relayResponse(benchmark::State &state)
{
    test::FakeRelayPeer peer;
    peer.answer(QStringLiteral("/v1/big"), {200, QByteArray(responseBytes, 'r'), chunkBytes});
    EncryptedPhoneRelay relay(peer.link(), EncryptedPhoneRelay::webSockets());
    fetchOnce(relay); // the handshake stays out of the figures
    for (auto _ : state) {
        if (fetchOnce(relay) != responseBytes)
            state.SkipWithError("the answer came short");
    }
    state.SetBytesProcessed(state.iterations() * responseBytes);
}

BENCHMARK(relayResponse)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace talvo

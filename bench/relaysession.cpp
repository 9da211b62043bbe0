// Sealing and opening 64 KiB relay frames in one established session, on one core: the
// relay must not be what limits a phone's transfers (target: 300 MB/s or more each way).
//
//     build/bench/talvo_bench_relaysession

#include "core/platform/crypto/x25519.h"
#include "core/remote/relay/relayenvelope.h"
#include "core/remote/relay/relayframe.h"
#include "support/relaymacend.h"

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

// The size of the payload alone; the rates below count the encoded frame that carries it.
constexpr qsizetype frameBytes = 65536;

// Members initialise in declaration order and each needs the one before: hello is made for mac's
// public key, and session accepts mac's welcome to that same hello.
struct Pair
{
    test::RelayMacEnd mac;
    RelayEnvelope::Hello hello =
        RelayEnvelope::Hello::make(mac.publicKey(), crypto::X25519PrivateKey::generate(), QByteArray(1, '\1'));
    RelayEnvelope::Session session = RelayEnvelope::Session::accepting(*mac.welcome(hello.bytes), hello);
};

QByteArray frame() { return RelayFrame{1, RelayFrame::Kind::data, QByteArray(frameBytes, 'x')}.encoded(); }

void sealFrames(benchmark::State &state)
{
    // Made before the loop, so the handshake is not timed and one session seals every frame of the
    // run.
    Pair pair;
    const QByteArray plaintext = frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(pair.session.seal(plaintext));
    state.SetBytesProcessed(state.iterations() * plaintext.size());
}

void openFrames(benchmark::State &state)
{
    Pair pair;
    const QByteArray plaintext = frame();
    QList<QByteArray> batch;
    qsizetype next = 0;
    for (auto _ : state) {
        // True on the first pass too, as both are 0. A refill seals 256 messages, 16 MiB of
        // payload, and each is opened once, in the order it was sealed.
        if (next == batch.size()) {
            // Sealing is the other end's work here, so the clock stops for it.
            state.PauseTiming();
            batch.clear();
            for (int index = 0; index < 256; ++index)
                batch.append(pair.mac.seal(plaintext));
            next = 0;
            state.ResumeTiming();
        }
        const auto opened = pair.session.open(batch.at(next++));
        if (opened.kind != RelayEnvelope::OpenResult::Kind::plaintext)
            state.SkipWithError("a message did not open");
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * plaintext.size());
}

BENCHMARK(sealFrames);
BENCHMARK(openFrames);

} // namespace
} // namespace talvo

BENCHMARK_MAIN();

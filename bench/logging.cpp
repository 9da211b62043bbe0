// What masking costs every logged line: with an empty vault, and with a few secrets.
#include "core/platform/leaks.h"
#include "core/platform/logger.h"
#include "core/platform/vault.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

const QString typicalLine =
    QStringLiteral("runner answered 502 for GET http://127.0.0.1:8787/v1/jobs/3f2a9c1e-77b4-4d2e-9a51-0c6e2b8d4f10"
                   "?since=2024-05-01T10%3A00%3A00Z after 1204 ms; retrying in 2 s");

QMap<QString, QString> fewSecrets()
{
    return {{QStringLiteral("anthropic"), QStringLiteral("sk-ant-api03-Qw3rTy-uIoP-AsDfGhJkL-zXcVbNm")},
            {QStringLiteral("github"), QStringLiteral("ghp_1234567890abcdefghijklmnopqrstuvwx")},
            {QStringLiteral("database"), QStringLiteral("correct horse battery staple")}};
}

void redactWithEmptyVault(benchmark::State &state)
{
    const talvo::Leaks leaks;
    for (auto _ : state)
        benchmark::DoNotOptimize(leaks.redact(typicalLine));
}
BENCHMARK(redactWithEmptyVault);

void redactWithFewSecrets(benchmark::State &state)
{
    const talvo::Leaks leaks(fewSecrets());
    for (auto _ : state)
        benchmark::DoNotOptimize(leaks.redact(typicalLine));
}
BENCHMARK(redactWithFewSecrets);

void redactLineHoldingSecret(benchmark::State &state)
{
    const talvo::Leaks leaks(fewSecrets());
    const QString line = typicalLine + QStringLiteral(" token=ghp_1234567890abcdefghijklmnopqrstuvwx");
    for (auto _ : state)
        benchmark::DoNotOptimize(leaks.redact(line));
}
BENCHMARK(redactLineHoldingSecret);

void buildFinder(benchmark::State &state)
{
    const QMap<QString, QString> secrets = fewSecrets();
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::Leaks(secrets));
}
BENCHMARK(buildFinder);

// A store whose stamp can be made to hang, as a keyring waiting on an unlock prompt does.
class GatedStore final : public talvo::VaultStore
{
public:
    QCoro::Task<QStringList> names() override { return m_inner.names(); }
    QCoro::Task<std::optional<QString>> read(QString name) override { return m_inner.read(name); }
    QCoro::Task<> save(QString name, QString value) override { return m_inner.save(name, value); }
    QCoro::Task<> remove(QString name) override { return m_inner.remove(name); }
    QCoro::Task<Stamp> stamp() override
    {
        if (hanging)
            co_await gate.future();
        co_return co_await m_inner.stamp();
    }

    bool hanging = false;
    QPromise<void> gate;

private:
    talvo::MemoryVaultStore m_inner;
};

GatedStore *gatedStore = nullptr;

QMap<QString, QString> twentySecrets()
{
    QMap<QString, QString> secrets = fewSecrets();
    for (int i = 0; secrets.size() < 20; ++i)
        secrets.insert(QStringLiteral("service-%1").arg(i),
                       QStringLiteral("tok_%1_9f8e7d6c5b4a3210fedcba98").arg(i * 7919));
    return secrets;
}

// A 200-character line, as the runner's messages are.
const QString twoHundredCharacters = typicalLine.left(200);

// The whole log call with the message log switched off: snapshot, masking and ring.
void logWithTwentySecrets(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.brindle.talvo.*=false"));
    for (auto _ : state)
        talvo::Logger::runner().log(u"error", twoHundredCharacters);
}
BENCHMARK(logWithTwentySecrets)->Threads(1)->Threads(8);

// Finding over one long line: the cost should grow with its length, not faster.
void findInLongLine(benchmark::State &state)
{
    const talvo::Leaks leaks(twentySecrets());
    QString line;
    while (line.size() < state.range(0))
        line += typicalLine + u' ';
    line.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(leaks.find(line));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(findInLongLine)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A thousand lines while the keyring doesn't answer: masking uses what was learned.
void thousandLinesWhileTheKeyringHangs(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.brindle.talvo.*=false"));
    gatedStore->hanging = true;
    talvo::Vault::shared().relearn();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            talvo::Logger::runner().log(u"error", twoHundredCharacters);
    }
}
BENCHMARK(thousandLinesWhileTheKeyringHangs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    auto store = std::make_unique<GatedStore>();
    gatedStore = store.get();
    gatedStore->gate.start();
    talvo::Vault::setSharedStore(std::move(store));
    const QMap<QString, QString> secrets = twentySecrets();
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        QCoro::waitFor(talvo::Vault::shared().save(it.key(), it.value()));
    while (!talvo::Vault::shared().hasSettled())
        QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

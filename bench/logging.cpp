// What masking costs every logged line: with an empty vault, and with a few secrets.
#include "core/platform/leaks.h"
#include "core/platform/logger.h"
#include "core/platform/vault.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

const QString typicalLine = QStringLiteral(
    "runner answered 502 for GET http://127.0.0.1:8787/v1/jobs/3f2a9c1e-77b4-4d2e-9a51-0c6e2b8d4f10"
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

// The whole log call with the message log switched off: vault, masking and ring.
void logWithEmptyVault(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.brindle.talvo.*=false"));
    for (auto _ : state)
        talvo::Logger::runner().log(u"error", typicalLine);
}
BENCHMARK(logWithEmptyVault);

void logWithFewSecrets(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.brindle.talvo.*=false"));
    const QMap<QString, QString> secrets = fewSecrets();
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        talvo::Vault::shared().save(it.key(), it.value());
    for (auto _ : state)
        talvo::Logger::runner().log(u"error", typicalLine);
}
BENCHMARK(logWithFewSecrets)->Threads(1)->Threads(8);

} // namespace

BENCHMARK_MAIN();

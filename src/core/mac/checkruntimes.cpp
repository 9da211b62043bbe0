/*
 * Asks simctl for its runtimes and its devices, joins the two lists on the runtime identifier and
 * sorts the matches newest first. That list and a small JSON memory then decide which runtime a
 * simulator step uses and which one its rerun moves to. The choosing functions don't sort, so they
 * need the list in that order. A step loads the memory, chooses, runs, learns from the outcome and
 * saves. A listing that can't be had or a memory that can't be read counts as empty, and a failed
 * save is only logged.
 */
#include "core/mac/checkruntimes.h"

#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/shell.h"
#include "core/platform/utf8text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace talvo::maccheck {

namespace {

const Logger &checksLog()
{
    static const Logger logger(QStringLiteral("checks"));
    return logger;
}

// Gives nothing unless the entry is an available iOS runtime with a version string and, under its
// identifier in `devices`, an available device with exactly the wanted name.
std::optional<Runtime> runtime(const QJsonObject &entry, const QJsonObject &devices, QStringView device)
{
    // A flag that is missing or not a boolean counts as available.
    const auto available = [](const QJsonObject &object) {
        const QJsonValue flag = object.value(u"isAvailable");
        return !flag.isBool() || flag.toBool();
    };
    const QJsonValue identifier = entry.value(u"identifier");
    if (!identifier.isString() || !identifier.toString().contains(u".SimRuntime.iOS-"))
        return std::nullopt;
    if (!available(entry) || !entry.value(u"version").isString())
        return std::nullopt;
    // An identifier missing from the device list gives an empty array here, so a runtime without
    // devices is dropped.
    const QJsonArray listed = devices.value(identifier.toString()).toArray();
    const bool hasDevice = std::any_of(listed.begin(), listed.end(), [&](const QJsonValue &value) {
        const QJsonObject object = value.toObject();
        return object.value(u"name").isString() && object.value(u"name").toString() == device && available(object);
    });
    if (!hasDevice)
        return std::nullopt;
    return Runtime{entry.value(u"version").toString(), entry.value(u"buildversion").toString()};
}

// The whole piece must be a number that fits: "2" gives 2, while "2b" or a number too large for 64
// bits gives 0.
qint64 versionPiece(QStringView piece)
{
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok);
    return ok ? number : 0;
}

void logListFailure(const QString &what, const QString &sentence)
{
    checksLog().log(u"error", QStringLiteral("simctl couldn't list the %1: %2").arg(what, sentence));
}

QStringList simctlListing(const QString &what)
{
    return {QStringLiteral("xcrun"), QStringLiteral("simctl"), QStringLiteral("list"), what, QStringLiteral("--json")};
}

// GCC can't keep a QStringLiteral in a coroutine's frame, so the texts are made outside.
QCoro::Task<std::optional<QByteArray>> simctlList(QString what)
{
    try {
        const Shell::Output output = co_await Shell::run(simctlListing(what), std::nullopt, std::nullopt, {}, 60);
        // What a failed or timed-out call printed may be cut short, so it is not handed on to be
        // parsed.
        if (output.status == 0 && !output.timedOut)
            co_return output.out;
    } catch (const Error &error) {
        logListFailure(what, error.sentence());
    }
    co_return std::nullopt;
}

} // namespace

QList<Runtime> runtimes(const QByteArray &runtimesJson, const QByteArray &devicesJson, QStringView device)
{
    // Text that isn't JSON parses to an empty document, where the key is undefined, so the check
    // below ends with an empty list.
    const QJsonValue listed = QJsonDocument::fromJson(escapingByteOrderMarks(runtimesJson)).object().value(u"runtimes");
    const QJsonValue devices = QJsonDocument::fromJson(escapingByteOrderMarks(devicesJson)).object().value(u"devices");
    if (!listed.isArray() || !devices.isObject())
        return {};
    QList<Runtime> found;
    for (const QJsonValue &entry : listed.toArray()) {
        // An entry that isn't an object rejects the whole list, while an object that is merely
        // unsuitable is skipped.
        if (!entry.isObject())
            return {};
        if (std::optional<Runtime> one = runtime(entry.toObject(), devices.toObject(), device))
            found.append(*one);
    }
    // Two builds of one version compare as equal, and the stable sort leaves them in simctl's
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Runtime &a, const Runtime &b) { return isNewer(a.version, b.version); });
    return found;
}

bool isNewer(QStringView version, QStringView than)
{
    const QList<QStringView> mine = version.split(u'.', Qt::SkipEmptyParts);
    const QList<QStringView> theirs = than.split(u'.', Qt::SkipEmptyParts);
    // Compares pieces as numbers, not text: for "18.10" and "18.9" the first pieces tie and 10 > 9
    // makes the first newer.
    for (qsizetype i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
        const qint64 a = versionPiece(mine.at(i)), b = versionPiece(theirs.at(i));
        if (a != b)
            return a > b;
    }
    // When the shared pieces tie, the longer version is newer, so "18.2.1" beats "18.2". Equal
    // versions give false, which the sort needs from its comparison.
    return mine.size() > theirs.size();
}

// Both lists are needed to match runtimes with devices, so a failure of either gives an empty
// list, and the second is not asked for when the first fails.
QCoro::Task<QList<Runtime>> installedRuntimes()
{
    static const QString runtimesListing = QStringLiteral("runtimes"), devicesListing = QStringLiteral("devices");
    const std::optional<QByteArray> listed = co_await simctlList(runtimesListing);
    if (!listed)
        co_return QList<Runtime>{};
    const std::optional<QByteArray> devices = co_await simctlList(devicesListing);
    if (!devices)
        co_return QList<Runtime>{};
    co_return runtimes(*listed, *devices, iPhoneDevice);
}

QString runtimeMemoryFile() { return talvoHome() + QStringLiteral("/checks/runtimes.json"); }

RuntimeMemory loadRuntimeMemory(const QString &file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(source.readAll()));
    RuntimeMemory memory;
    try {
        if (!document.isObject())
            return {};
        decodeJson(document.object(), memory);
    } catch (const std::exception &) {
        // Decoding fills `memory` in place and may throw halfway, so a fresh empty memory is
        // returned instead of a half-filled one.
        return {};
    }
    return memory;
}

void saveRuntimeMemory(const RuntimeMemory &memory, const QString &file)
{
    // QSaveFile doesn't create missing folders, so the folder has to exist before the file is
    // opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile target(file);
    // The old file is replaced only by the commit; a failure before it leaves the earlier memory
    // as it was.
    if (!target.open(QIODevice::WriteOnly) || target.write(QJsonDocument(encodeJson(memory).toObject()).toJson()) < 0
        || !target.commit())
        checksLog().log(u"error", QStringLiteral("Couldn't save the simulator runtimes to %1.").arg(file));
}

std::optional<Runtime> preferred(const RuntimeMemory &memory, const QList<Runtime> &installed)
{
    if (installed.isEmpty())
        return std::nullopt;
    const auto labelled = [&](auto test) -> std::optional<Runtime> {
        const auto found = std::find_if(installed.cbegin(), installed.cend(), test);
        return found == installed.cend() ? std::nullopt : std::optional<Runtime>(*found);
    };
    if (memory.working) {
        // The remembered runtime counts only while it is still installed. The label holds the
        // build too, so another build of the same version doesn't match.
        if (auto working = labelled([&](const Runtime &r) { return r.label() == *memory.working; }))
            return working;
    }
    // The list is newest first, so the first runtime not marked as hung is also the newest such
    // one.
    if (auto fresh = labelled([&](const Runtime &r) { return !memory.hung.contains(r.label()); }))
        return fresh;
    // When every installed runtime has hung, the newest is still tried, so a non-empty list always
    // gives a runtime.
    return installed.first();
}

std::optional<Runtime> fallback(const RuntimeMemory &memory, const std::optional<Runtime> &preferred,
                                const QList<Runtime> &installed)
{
    if (!preferred)
        return std::nullopt;
    for (const Runtime &runtime : installed) {
        // With 26.1, 18.5 and 17.5 installed, 26.1 preferred and 18.5 marked as hung, this picks
        // 17.5. Another build of the preferred version is not older, so it never qualifies.
        if (isNewer(preferred->version, runtime.version) && !memory.hung.contains(runtime.label()))
            return runtime;
    }
    return std::nullopt;
}

// Keeps two rules: a label is in `hung` at most once, and the label just recorded is never both
// hung and working. A run without trouble clears an earlier hang.
void record(RuntimeMemory &memory, const std::optional<Runtime> &runtime, bool hung)
{
    if (!runtime)
        return;
    const QString label = runtime->label();
    if (!hung) {
        memory.working = label;
        memory.hung.removeAll(label);
        return;
    }
    if (!memory.hung.contains(label))
        memory.hung.append(label);
    if (memory.working == label)
        memory.working.reset();
}

void learn(RuntimeMemory &memory, const StepOutcome &outcome, const std::optional<Runtime> &preferred,
           const std::optional<Runtime> &fallback)
{
    if (outcome.step.retried.value_or(false)) {
        // A rerun means the first run met the Mac's own trouble, so the preferred runtime is
        // marked first. The order matters when there was no fallback: both records then concern
        // the same runtime, and a clean second run must have the last word and clear the mark.
        record(memory, preferred, true);
        record(memory, fallback ? fallback : preferred, outcome.troubled);
    } else if (!outcome.problem) {
        // Failing tests alone don't count against the runtime, since only `problem` is looked at.
        // A problem without a rerun teaches nothing.
        record(memory, preferred, false);
    }
}

Command onRuntime(const Command &command, const Runtime &runtime)
{
    const qsizetype flag = command.arguments.indexOf(QStringLiteral("-destination"));
    // The destination is the argument after the flag, so a flag that comes last has no value to
    // replace.
    if (!command.usesSimulator() || flag < 0 || flag + 1 >= command.arguments.size())
        return command;
    // Works on a copy, because the same command is moved once for the first run and again for the
    // rerun.
    Command moved = command;
    moved.arguments[flag + 1] =
        QStringLiteral("platform=iOS Simulator,name=%1,OS=%2").arg(iPhoneDevice, runtime.version);
    moved.runtime = runtime;
    return moved;
}

} // namespace talvo::maccheck

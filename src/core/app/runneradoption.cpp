// Moving a runner that install.sh set up as a unit of its own into Talvo's unit.
#include "core/app/runnerloginitem.h"

#include "core/app/unitfile.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/platform/usersystemd.h"
#include "core/platform/utf8text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace talvo {

namespace {

// These two bound the wait for a stop: 26 checks with 25 gaps of 200 ms between them, so about 5
// seconds plus the time the checks take.
constexpr int stopChecks = 25;
constexpr std::chrono::milliseconds stopCheckGap{200};
constexpr qint64 largestConfig = 4 * 1024 * 1024;
// systemctl stop: done, or the unit is not loaded at all.
constexpr int stopDone = 0;
constexpr int stopNotLoaded = 5;

const QString couldNotStop = QStringLiteral("Couldn't stop install.sh's talvid: ");

} // namespace

QCoro::Task<> RunnerLoginItem::adoptScriptAgent()
{
    // No await may come between this check and the BusyScope, or two changes could both pass. The
    // flag then covers the registration too, which is why doAdopt() calls doRegister() and not
    // registerRunner(), which would refuse.
    if (refusedWhileBusy(QStringLiteral("moving install.sh's talvid")))
        co_return;
    BusyScope busy(this);
    co_await doAdopt();
}

// The order matters. The script unit's command line is read while its file exists, a configuration
// kept elsewhere ends the move before anything is stopped, and the file is removed only after the
// unit has stopped. doRegister() comes last because it returns early as long as that file is
// there.
QCoro::Task<> RunnerLoginItem::doAdopt()
{
    QPointer<RunnerLoginItem> self(this);
    if (!installedHere()) {
        setProblem(notInstalledSentence);
        co_return;
    }
    if (!m_byScript) {
        co_await doRegister();
        co_return;
    }

    std::optional<QString> failure;
    QStringList arguments;
    QFile unit(scriptUnitFile());
    if (unit.open(QIODevice::ReadOnly)) {
        const QByteArray text = unit.read(1024 * 1024);
        if (unit.error() == QFileDevice::NoError)
            arguments = execStartWords(QString::fromUtf8(text));
        else
            failure = unit.errorString();
    } else {
        // A unit that can't be read ends the move with nothing stopped, since its --config could
        // not be checked.
        failure = unit.errorString();
    }
    unit.close();

    if (!failure) {
        if (const std::optional<QString> move = configMoveProblem(arguments, m_setup.configFile)) {
            setProblem(move);
            co_return;
        }
        const SystemctlAnswer stop = co_await systemctl(QStringLiteral("stop"), scriptUnitName);
        if (!self)
            co_return;
        // Neither outcome tells whether the unit stopped, so its file is left in place and the
        // move ends.
        if (stop.noManager || stop.timedOut) {
            failure = stop.failure();
        } else {
            bool stopped = stop.status == stopDone || stop.status == stopNotLoaded;
            // The stop may still be under way: watch the unit for a while.
            for (int check = 0; !stopped && check <= stopChecks; ++check) {
                const SystemctlAnswer active = co_await systemctl(QStringLiteral("is-active"), scriptUnitName);
                if (!self)
                    co_return;
                // is-active exits with 0 for an active unit. Another status counts as stopped only
                // when systemctl really answered; a missing manager or a timeout proves nothing.
                stopped = active.status != 0 && !active.noManager && !active.timedOut;
                if (!stopped && check < stopChecks) {
                    co_await m_setup.sleep(stopCheckGap, m_lifetime);
                    if (!self || m_lifetime.isCancelled())
                        co_return;
                }
            }
            // The unit file stays, so refresh() still finds install.sh's runner and the move can
            // be tried again.
            if (!stopped) {
                setProblem(QStringLiteral("install.sh's talvid didn't stop (systemctl stop said %1), so it keeps "
                                          "running. Try again in a moment.")
                               .arg(stop.status));
                co_await refresh();
                co_return;
            }
        }
    }
    if (!failure) {
        const SystemctlAnswer disable = co_await systemctl(QStringLiteral("disable"), scriptUnitName);
        if (!self)
            co_return;
        // A failed disable is logged and doesn't end the move; whether the unit file can be
        // removed decides that.
        if (!disable.succeeded())
            Logger::runner().log(u"notice", QStringLiteral("turning off install.sh's talvid: ") + disable.failure());
        // The first word of the command line is the program, from which the folder of the install
        // is derived.
        if (!arguments.isEmpty())
            removeScriptFolders(arguments.first());
        // refresh() takes this file as the sign of an install by install.sh, so the move can't go
        // on while it remains.
        if (!QFile::remove(scriptUnitFile()))
            failure = QStringLiteral("Couldn\u2019t remove %1.").arg(scriptUnitFile());
    }
    if (failure) {
        setProblem(couldNotStop + *failure);
        co_await refresh();
        co_return;
    }
    // Makes systemd forget the removed unit. The answer isn't looked at here; doRegister() reloads
    // again and reports a failure.
    co_await systemctl(QStringLiteral("daemon-reload"));
    if (!self)
        co_return;
    Logger::runner().log(u"notice",
                         QStringLiteral("moved install.sh's talvid into Talvo (systemctl stop said <private>)"));
    co_await refresh();
    if (!self)
        co_return;
    co_await doRegister();
}

// Gives the sentence that ends the move, or nothing when there is no --config or the first one
// names the expected file. Cleaned paths are compared, so "--config=/a/./config.json" matches
// "/a/config.json".
std::optional<QString> RunnerLoginItem::configMoveProblem(const QStringList &arguments, const QString &expected)
{
    const QLatin1String option("--config");
    const QLatin1String optionWithValue("--config=");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString path;
        // An option at the very end has no value and gives an empty path, which is then treated
        // like "--config=".
        if (argument == option)
            path = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        else if (argument.startsWith(optionWithValue))
            path = argument.mid(optionWithValue.size());
        else
            continue;
        if (path.isEmpty())
            return QStringLiteral("install.sh's talvid names no file after \u201c--config\u201d. Remove that option "
                                  "from its user service first, so Talvo's own talvid keeps its settings.");
        if (QDir::cleanPath(path) == QDir::cleanPath(expected))
            return std::nullopt;
        return QStringLiteral("install.sh's talvid uses %1. Move that file to %2 first, so Talvo's own talvid keeps "
                              "its settings.")
            .arg(path, expected);
    }
    return std::nullopt;
}

// The program must lie in a folder named bin, and the folder above that is the install:
// "/home/a/.talvid/bin/talvid" gives "/home/a/.talvid". "/usr/local/bin/talvid" gives nothing
// because /usr/local is shared, and "/srv/bin/talvid" gives nothing because "/srv" has one part
// and two are needed.
std::optional<QString> RunnerLoginItem::installFolder(const QString &program, const QString &home)
{
    const QString clean = QDir::cleanPath(program);
    if (!QDir::isAbsolutePath(clean))
        return std::nullopt;
    const QFileInfo file(clean);
    if (QFileInfo(file.path()).fileName() != QLatin1String("bin"))
        return std::nullopt;
    const QString folder = QDir::cleanPath(file.path() + QStringLiteral("/.."));
    // Shared system folders and the home folder hold far more than one install.
    const QStringList shared = {QStringLiteral("/"), QStringLiteral("/usr"), QStringLiteral("/usr/local"),
                                QStringLiteral("/opt"), QDir::cleanPath(home)};
    if (shared.contains(folder) || folder.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() < 2)
        return std::nullopt;
    return folder;
}

// Edits the configuration alone; no folder is deleted. Each return before the write leaves the
// file as it was, and a write that fails with an Error is logged without ending the move.
void RunnerLoginItem::removeScriptFolders(const QString &program)
{
    const std::optional<QString> root = installFolder(program, m_setup.home);
    if (!root) {
        Logger::runner().log(u"notice",
                             QStringLiteral("left talvid's configuration as it is: install.sh's "
                                            "program isn't in a folder of its own"));
        return;
    }
    const std::optional<PrivateFile> file = readPrivateFile(m_setup.configFile, largestConfig);
    if (!file)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(file->bytes));
    // Text that doesn't parse gives a null document, so such a file is left alone and not
    // overwritten.
    if (!document.isObject())
        return;
    const std::optional<QJsonObject> changed = droppingScriptFolders(document.object(), *root);
    if (!changed)
        return;
    try {
        // Qt writes object keys sorted and leaves "/" unescaped.
        writePrivateFileAtomically(escapingByteOrderMarks(QJsonDocument(*changed).toJson(QJsonDocument::Indented)),
                                   m_setup.configFile);
    } catch (const Error &error) {
        Logger::runner().log(u"error",
                             QStringLiteral("couldn't take install.sh's folders out of talvid's "
                                            "configuration: ")
                                 + error.sentence());
    }
}

// Gives a copy without the entries that point into `root`, or nothing when no write is needed.
// With root "/home/a/.talvid", "/home/a/.talvid/web" goes, while "/home/a/.talvid2/web" stays
// because the slash is part of the comparison.
std::optional<QJsonObject> RunnerLoginItem::droppingScriptFolders(const QJsonObject &config, const QString &root)
{
    const QString clean = QDir::cleanPath(root);
    QJsonObject changed = config;
    for (const QString &key : {QStringLiteral("bundledPlugins"), QStringLiteral("web")}) {
        const QJsonValue value = changed.value(key);
        if (!value.isString())
            continue;
        const QString path = QDir::cleanPath(value.toString());
        if (path == clean || path.startsWith(clean + QLatin1Char('/')))
            changed.remove(key);
    }
    // The loop can only remove keys, so a smaller size is proof of a change.
    if (changed.size() < config.size())
        return changed;
    return std::nullopt;
}

} // namespace talvo

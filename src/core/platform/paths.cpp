/*
 * Works out the folders Talvo and the runner on this computer use, and that runner's address. The
 * data folder is the base: the runner's folder, its attachments and the default home are built on
 * it, so a throw from appSupportFolder() passes through those functions too. Values returned by
 * reference sit in function statics and don't follow a later change to the environment.
 */
#include "core/platform/paths.h"

#include "core/platform/error.h"

#include <QStandardPaths>

namespace talvo {

QString appSupportFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw Error(
            QStringLiteral("Talvo can't find your data folder. Set HOME or XDG_DATA_HOME and start Talvo again."));
    return data + QStringLiteral("/Talvo");
}

QString cacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        throw Error(
            QStringLiteral("Talvo can't find your cache folder. Set HOME or XDG_CACHE_HOME and start Talvo again."));
    return cache + QStringLiteral("/Talvo");
}

QString runnerFolder() { return appSupportFolder() + QStringLiteral("/Runner"); }

const QString &macAttachmentsFolder()
{
    static const QString folder = runnerFolder() + QStringLiteral("/attachments/mac");
    return folder;
}

namespace detail {

QString talvoHomeFrom(const std::optional<QString> &variable)
{
    // Taken unchanged: no trimming and no "~" expansion.
    if (variable && !variable->isEmpty())
        return *variable;
    return appSupportFolder();
}

} // namespace detail

const QString &talvoHome()
{
    // If the initializer throws, the static stays unset and the next call tries again.
    static const QString home = detail::talvoHomeFrom(
        qEnvironmentVariableIsSet("TALVO_HOME") ? std::optional(qEnvironmentVariable("TALVO_HOME")) : std::nullopt);
    return home;
}

const QUrl &localRunnerURL()
{
    static const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(7777));
    return url;
}

} // namespace talvo

#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace talvo::bench {

// Points HOME, the XDG folders and TALVO_HOME into `home`, so that a benchmark that reads
// settings and paths never touches the user's own folders. Call before the application is made.
inline void usePrivateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1StringView(variable)).toUtf8());
    qputenv("TALVO_HOME", (home.path() + QStringLiteral("/talvo")).toUtf8());
}

} // namespace talvo::bench

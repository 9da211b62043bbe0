#pragma once

#include "core/platform/shell.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace talvo {

// The engine's research functions, carried in its desk. The application holds only their
// shape: it neither calls nor fills them.
class ResearchTools
{
public:
    struct URLFetchResponse
    {
        qint64 statusCode = 0;
        QString mimeType;
        std::optional<QString> location;
        QByteArray data;
        bool operator==(const URLFetchResponse &) const = default;
    };

    std::function<QCoro::Task<QUrl>(QString)> ensureClone;
    std::function<QCoro::Task<>(QUrl)> fetch;
    std::function<QCoro::Task<Shell::Output>(QStringList, std::optional<QUrl>, EnvironmentOverlay, double)> command;
    std::function<QCoro::Task<QString>(QStringList, double)> gh;
    std::function<QCoro::Task<URLFetchResponse>(QUrl, QString)> urlFetch;
    std::function<std::optional<QStringList>(QString)> resolveHost;
    QMap<QString, QUrl> clones;
    QMap<QString, std::shared_ptr<QCoro::Task<QUrl>>> setup;
};

} // namespace talvo

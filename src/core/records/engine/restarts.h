#pragma once

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

// The desk's file-backed map of restart entries by key. The engine owns the file; the
// application keeps the layout and the coding of one entry.
struct Restarts
{
    // An entry has no equality: the engine never compares two.
    struct Entry
    {
        std::optional<QString> message;
        std::optional<QList<QDateTime>> resumed; // when it was resumed
        std::optional<bool> planned;
    };

    explicit Restarts(QUrl file)
        : file(std::move(file))
    {
    }
    Restarts(const Restarts &) = delete;
    Restarts &operator=(const Restarts &) = delete;

    const QUrl file; // where the map is stored, fixed when the instance is made
    QMap<QString, Entry> entries;
};

void decodeJson(const QJsonValue &json, Restarts::Entry &value);
void decodeJson(const JsonView &json, Restarts::Entry &value);
QJsonValue encodeJson(const Restarts::Entry &value);

} // namespace talvo

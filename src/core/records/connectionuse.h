#pragma once

// One use that a job's agent made of one of the user's connections.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

class QJsonValue;

namespace talvo {

struct ConnectionUse
{
    enum class Access { read, write };

    QString job;
    QString connection;
    QString tool;
    Access access = Access::read;
    bool allowed = false;
    QString secret; // the secret the use relied on
    QString host;
    QDateTime date = QDateTime::currentDateTimeUtc();

    bool operator==(const ConnectionUse &) const = default;
};

template<>
struct EnumNames<ConnectionUse::Access>
{
    static constexpr EnumEntry<ConnectionUse::Access> entries[] = {
        {ConnectionUse::Access::read, "read"},
        {ConnectionUse::Access::write, "write"},
    };
};

void decodeJson(const QJsonValue &json, ConnectionUse &value);
void decodeJson(const JsonView &json, ConnectionUse &value);
QJsonValue encodeJson(const ConnectionUse &value);

} // namespace talvo

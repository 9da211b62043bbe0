#pragma once

#include "core/records/coding/jsonview.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// What `tailscale serve status --json` prints, as far as pairing reads it.
struct ServeStatus
{
    struct TCPHandler
    {
        std::optional<QString> tcpForward; // "TCPForward"
        std::optional<QString> terminateTLS; // "TerminateTLS"
        bool operator==(const TCPHandler &) const = default;
    };
    struct Handler
    {
        std::optional<QString> proxy; // "Proxy"
        bool operator==(const Handler &) const = default;
    };
    struct Web
    {
        std::optional<QMap<QString, Handler>> handlers; // "Handlers", by path
        bool operator==(const Web &) const = default;
    };

    std::optional<QMap<QString, TCPHandler>> tcp; // "TCP", by port
    std::optional<QMap<QString, Web>> web; // "Web", by host and port
    std::optional<QMap<QString, bool>> allowFunnel;
    // "Foreground": nested statuses, decoded where they are read.
    std::optional<QMap<QString, QJsonObject>> foreground;

    bool operator==(const ServeStatus &) const = default;
};

void decodeJson(const QJsonValue &json, ServeStatus::TCPHandler &value);
void decodeJson(const JsonView &json, ServeStatus::TCPHandler &value);
QJsonValue encodeJson(const ServeStatus::TCPHandler &value);
void decodeJson(const QJsonValue &json, ServeStatus::Handler &value);
void decodeJson(const JsonView &json, ServeStatus::Handler &value);
QJsonValue encodeJson(const ServeStatus::Handler &value);
void decodeJson(const QJsonValue &json, ServeStatus::Web &value);
void decodeJson(const JsonView &json, ServeStatus::Web &value);
QJsonValue encodeJson(const ServeStatus::Web &value);
void decodeJson(const QJsonValue &json, ServeStatus &value);
void decodeJson(const JsonView &json, ServeStatus &value);
QJsonValue encodeJson(const ServeStatus &value);

} // namespace talvo

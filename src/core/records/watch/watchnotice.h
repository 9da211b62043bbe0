#pragma once

// A notice of one of the runner's watches (Sentry, Slack, GitHub, plug-ins) that wants
// the user's attention. Read leniently: only kind, id, title, text and created must be there.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QByteArray;
class QJsonValue;

namespace talvo {

struct WatchNotice
{
    QString kind;
    QString id;
    QString job;
    QString title;
    QString text;
    QList<QString> options;
    QDateTime created;
    std::optional<QDateTime> done;
    std::optional<QDateTime> later;
    std::optional<QUrl> url; // a checked link to where the notice came from
    QString source; // "sentry", "slack", a plug-in's id…
    std::optional<QString> review;
    std::optional<QString> triage; // "needs_you" when the user is wanted

    // The inbox kinds that are watch notices: "watch", "listen", "pluginEvent", "github".
    static bool isWatchKind(QStringView kind);

    // The watch notices of an inbox answer, in order; never fails.
    static QList<WatchNotice> decodeList(const QByteArray &bytes);

    // The link as a URL only when it is a plain https address on one of the hosts (or
    // their subdomains), without a user name or password.
    static std::optional<QUrl> safeLink(const QString &text, const QList<QString> &hosts);
    static const QList<QString> &watchHosts();
    static const QList<QString> &pluginHosts();

    // Not done, and not put off past `time`.
    bool isOpen(const QDateTime &time) const;

    // Open, made within the last hour, not told before, and wanting the user.
    bool shouldAlert(const QSet<QString> &seen, const QDateTime &now) const;

    bool operator==(const WatchNotice &) const = default;
};

void decodeJson(const QJsonValue &json, WatchNotice &value);
void decodeJson(const JsonView &json, WatchNotice &value);

} // namespace talvo

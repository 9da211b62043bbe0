#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

// One release in the appcast: its version and the page it is downloaded from.
struct AppcastItem
{
    QString version;
    QUrl page;
    bool operator==(const AppcastItem &) const = default;
};

// The releases of an RSS appcast, in document order. An item's version is its
// "sparkle:shortVersionString", else its "sparkle:version" (as elements or as attributes of
// its enclosure); its page is its "link", else its enclosure's address. Items without a
// version or an http(s) page are passed over. Throws an Error for a document that is not XML.
QList<AppcastItem> parseAppcast(const QByteArray &xml);

// The newest item above `running`, compared as version numbers; none when nothing is newer.
std::optional<AppcastItem> newestAbove(const QList<AppcastItem> &items, const QString &running);

} // namespace talvo

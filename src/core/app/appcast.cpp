/*
 * Reads the releases out of an update feed and picks the one to offer. parseAppcast walks the XML
 * once, gathering an item's texts between its start and end tags and judging the item at the end
 * tag. newestAbove then compares the versions of that list with the running one. Both are plain
 * functions that share no state.
 */
#include "core/app/appcast.h"

#include "core/platform/error.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

namespace talvo {

namespace {

bool isWebPage(const QUrl &url)
{
    // A relative address has no scheme and is turned away, as are other schemes such as "file".
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

} // namespace

QList<AppcastItem> parseAppcast(const QByteArray &xml)
{
    QList<AppcastItem> items;
    QXmlStreamReader reader(xml);
    bool inItem = false;
    QString shortVersion, version, link, enclosure;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.qualifiedName();
            if (name == u"item") {
                inItem = true;
                // Cleared at each start, so an item that lacks a field can't inherit it from the
                // one before.
                shortVersion.clear();
                version.clear();
                link.clear();
                enclosure.clear();
            } else if (inItem && name == u"sparkle:shortVersionString") {
                // readElementText moves the reader on to the element's end tag. A child element
                // inside it counts as a reading error, which makes the whole parse throw.
                shortVersion = reader.readElementText().trimmed();
            } else if (inItem && name == u"sparkle:version") {
                version = reader.readElementText().trimmed();
            } else if (inItem && name == u"link") {
                link = reader.readElementText().trimmed();
            } else if (inItem && name == u"enclosure") {
                const QXmlStreamAttributes attributes = reader.attributes();
                enclosure = attributes.value(QStringLiteral("url")).toString().trimmed();
                // The enclosure's attributes fill only what is still empty; an element that comes
                // after the enclosure overwrites them.
                if (shortVersion.isEmpty())
                    shortVersion = attributes.value(QStringLiteral("sparkle:shortVersionString")).toString().trimmed();
                if (version.isEmpty())
                    version = attributes.value(QStringLiteral("sparkle:version")).toString().trimmed();
            }
        } else if (reader.isEndElement() && reader.qualifiedName() == u"item") {
            inItem = false;
            AppcastItem item;
            item.version = shortVersion.isEmpty() ? version : shortVersion;
            item.page = QUrl(link.isEmpty() ? enclosure : link, QUrl::StrictMode);
            if (!item.version.isEmpty() && isWebPage(item.page))
                items.append(item);
        }
    }
    // An error also ends the loop, so it is looked for here, and the items gathered before it are
    // dropped with the exception.
    if (reader.hasError())
        throw Error(QStringLiteral("The update list couldn't be read."));
    return items;
}

std::optional<AppcastItem> newestAbove(const QList<AppcastItem> &items, const QString &running)
{
    const QVersionNumber current = QVersionNumber::fromString(running);
    std::optional<AppcastItem> newest;
    QVersionNumber best = current;
    for (const AppcastItem &item : items) {
        const QVersionNumber version = QVersionNumber::fromString(item.version);
        // Text that doesn't begin with a number, such as "v2.0", gives a null version and is
        // passed over.
        if (version.isNull())
            continue;
        // Numbers are compared part by part: with 1.9.0 running, 1.10.0 is newer because 10 is
        // above 9. On a tie the earlier item stays.
        if (QVersionNumber::compare(version, best) > 0) {
            best = version;
            newest = item;
        }
    }
    return newest;
}

} // namespace talvo

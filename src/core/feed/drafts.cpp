/*
 * Keeps unsent texts in one settings value, a map that is read and written whole. Reading one text
 * and saving one both start from the filtered load, so a save stores only what that load let
 * through plus its own change. The short overloads pass the shared settings and the current UTC
 * time.
 */
#include "core/feed/drafts.h"

#include "core/platform/settings.h"

namespace talvo {

namespace {

const QString textKey = QStringLiteral("text");
const QString atKey = QStringLiteral("at");

bool isNumber(const QVariant &value)
{
    // Tests the stored type, not whether it converts: a numeric string such as "12" is no save
    // time.
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

double secondsSince1970(const QDateTime &date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

} // namespace

namespace Drafts {

QString homeKey() { return QStringLiteral("home"); }

QString conversationKey(const std::optional<QString> &conversation)
{
    return QStringLiteral("conversation:") + conversation.value_or(QStringLiteral("new"));
}

QString taskKey(const QString &job) { return QStringLiteral("task:") + job; }

} // namespace Drafts

QVariantMap loadDrafts(const Settings &settings, const QDateTime &now)
{
    const QVariant stored = settings.value(QLatin1StringView(Drafts::settingsKey));
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap store = stored.toMap();
    const double seconds = secondsSince1970(now);
    QVariantMap live;
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        // One entry that is not a map discards the whole load, so the next save starts from an
        // empty map.
        if (it.value().metaType().id() != QMetaType::QVariantMap)
            return {};
        const QVariant at = it.value().toMap().value(atKey);
        // An age of exactly 604800 seconds is already out; a save time ahead of `now` gives a
        // negative age and stays live.
        if (isNumber(at) && seconds - at.toDouble() < Drafts::lifetimeSeconds)
            live.insert(it.key(), it.value());
    }
    return live;
}

QString draftText(const QString &key, const Settings &settings, const QDateTime &now)
{
    // A missing key gives an invalid variant, then an empty map, so the type check below ends in
    // the empty text.
    const QVariant text = loadDrafts(settings, now).value(key).toMap().value(textKey);
    return text.metaType().id() == QMetaType::QString ? text.toString() : QString();
}

QString draftText(const QString &key) { return draftText(key, Settings::shared(), QDateTime::currentDateTimeUtc()); }

void saveDraft(const QString &text, const QString &key, Settings &settings, const QDateTime &now)
{
    QVariantMap store = loadDrafts(settings, now);
    // Trimming only decides between keeping and removing; each save also restarts the lifetime.
    if (trimmedNonEmpty(text))
        store.insert(key, QVariantMap{{textKey, text}, {atKey, secondsSince1970(now)}});
    else
        store.remove(key);
    settings.setValue(QLatin1StringView(Drafts::settingsKey), store);
}

void saveDraft(const QString &text, const QString &key)
{
    saveDraft(text, key, Settings::shared(), QDateTime::currentDateTimeUtc());
}

std::optional<QString> trimmedNonEmpty(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace talvo

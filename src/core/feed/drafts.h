#pragma once

// What the user typed into a message box but has not sent, kept per place for seven days
// across pages, windows and launches. All drafts live under one settings key as a map
// from draft key to {"text": the draft as typed, "at": seconds since 1970 of the last save}.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace talvo {

class Settings;

namespace Drafts {

inline constexpr const char *settingsKey = "TalvoDrafts";

// A draft is dropped this long after its last save.
inline constexpr double lifetimeSeconds = 604'800;

// The draft keys of the composer places.
QString homeKey();
QString conversationKey(const std::optional<QString> &conversation); // none: a fresh conversation
QString taskKey(const QString &job);

} // namespace Drafts

// The live drafts, by draft key. A stored value that is not a map of maps reads as no
// drafts at all; entries without a numeric save time, or saved seven days or more before
// `now`, are left out. Never writes.
QVariantMap loadDrafts(const Settings &settings, const QDateTime &now);

// The live draft under `key`, or the empty text.
QString draftText(const QString &key, const Settings &settings, const QDateTime &now);
QString draftText(const QString &key);

// Keeps `text` exactly as typed under `key`, or removes the draft when it is only white
// space. Writes back every live draft, so expired ones leave the store.
void saveDraft(const QString &text, const QString &key, Settings &settings, const QDateTime &now);
void saveDraft(const QString &text, const QString &key);

// The text without white space and line breaks at either end, or none when nothing is left.
std::optional<QString> trimmedNonEmpty(const QString &text);

} // namespace talvo

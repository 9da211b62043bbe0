#pragma once

// The speech languages voice input offers, and the setting that holds the choice.

#include <QList>
#include <QLocale>
#include <QString>

namespace talvo {

class Settings;

struct VoiceLanguage
{
    QString id; // a locale name, "pt-BR"
    QString name;

    bool operator==(const VoiceLanguage &) const = default;
};

// The setting's key, and its value for the system's own language, which it reads as until set.
inline constexpr char voiceLanguageKey[] = "voice.language";
inline constexpr char systemVoiceLanguage[] = "system";

// In the order they are offered.
const QList<VoiceLanguage> &voiceLanguages();
// The name of a locale in the sentences that speak of it: the table's, else its own language's.
QString voiceLanguageName(const QLocale &locale);
// The language the setting chooses: missing or "system" is `system`'s, where a C or POSIX
// locale, which names no language, reads as US English.
QLocale voiceLocale(const Settings &settings, const QLocale &system = QLocale::system());

} // namespace talvo

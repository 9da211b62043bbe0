#include "core/composer/voicelanguages.h"

#include "core/platform/settings.h"

namespace talvo {

const QList<VoiceLanguage> &voiceLanguages()
{
    static const QList<VoiceLanguage> languages{
        {QStringLiteral("en-US"), QStringLiteral("English")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)")},
        {QStringLiteral("pt-PT"), QStringLiteral("Português (Portugal)")},
    };
    return languages;
}

QString voiceLanguageName(const QLocale &locale)
{
    const QString identifier = locale.name().replace(u'_', u'-');
    for (const VoiceLanguage &language : voiceLanguages()) {
        if (language.id == identifier)
            return language.name;
    }
    // The locale's own name for its language: a language alone would be named as its first
    // territory speaks it ("American English" for any English).
    const QString name = locale.nativeLanguageName();
    if (name.isEmpty() || locale.language() == QLocale::C)
        return identifier;
    return locale.toUpper(name.left(1)) + name.mid(1);
}

QLocale voiceLocale(const Settings &settings, const QLocale &system)
{
    const QString chosen = settings.stringValue(QLatin1String(voiceLanguageKey));
    if (!chosen.isEmpty() && chosen != QLatin1String(systemVoiceLanguage))
        return QLocale(chosen);
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

} // namespace talvo

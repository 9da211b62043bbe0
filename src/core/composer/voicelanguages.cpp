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
    const QString name = QLocale(locale.language()).nativeLanguageName();
    if (name.isEmpty() || locale.language() == QLocale::C)
        return identifier;
    return name.left(1).toUpper() + name.mid(1);
}

QLocale voiceLocale(const Settings &settings)
{
    const QString chosen = settings.stringValue(QLatin1String(voiceLanguageKey));
    if (chosen.isEmpty() || chosen == QLatin1String(systemVoiceLanguage))
        return QLocale::system();
    return QLocale(chosen);
}

} // namespace talvo

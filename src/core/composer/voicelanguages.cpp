#include "core/composer/voicelanguages.h"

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

} // namespace talvo

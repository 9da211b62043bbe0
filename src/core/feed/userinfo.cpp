/*
 * Looks up a value and compares its stored type exactly, converting nothing: a number 5 gives
 * nullopt, not "5", and so does an absent key.
 */
#include "core/feed/userinfo.h"

namespace talvo {

std::optional<QString> userInfoText(const QVariantMap &userInfo, const QString &key)
{
    const QVariant value = userInfo.value(key);
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<QList<QString>> userInfoTexts(const QVariantMap &userInfo, const QString &key)
{
    const QVariant value = userInfo.value(key);
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    // A list of texts may also arrive as a list of variants, which is checked element by element;
    // an empty one gives an empty list, not nullopt.
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QList<QString> texts;
    for (const QVariant &element : value.toList()) {
        if (element.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

} // namespace talvo

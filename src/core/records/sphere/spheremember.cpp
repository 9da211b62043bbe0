#include "core/records/sphere/spheremember.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// card.capabilities.extensions[0].params.accepts, empty when any step is missing or mistyped.
QList<QString> acceptsOf(const QJsonObject &card)
{
    const QJsonValue extensions = card.value("capabilities"_L1).toObject().value("extensions"_L1);
    if (!extensions.isArray() || extensions.toArray().isEmpty())
        return {};
    const QJsonObject params = extensions.toArray().first().toObject().value("params"_L1).toObject();
    QList<QString> kinds;
    for (const QJsonValue &kind : params.value("accepts"_L1).toArray()) {
        if (!kind.isString())
            return {};
        kinds.append(kind.toString());
    }
    return kinds;
}

} // namespace

std::optional<qint64> wholeNumber(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers of JSON text exactly; a double counts only when it is one exact integer.
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return value.toInteger();
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (std::trunc(number) != number || std::fabs(number) > exactLimit)
        return std::nullopt;
    return qint64(number);
}

std::optional<SphereMember> SphereMember::fromEntry(const QJsonObject &entry, const std::optional<QString> &ownTalviId)
{
    const std::optional<QString> talvi = text(entry, QLatin1StringView("talvi"));
    if (!talvi || talvi == ownTalviId)
        return std::nullopt;
    if (text(entry, QLatin1StringView("status")) != QLatin1StringView("active"))
        return std::nullopt;
    const QJsonObject card = entry.value(QLatin1StringView("card")).toObject();
    SphereMember member;
    member.talvi = *talvi;
    member.owner = text(entry, QLatin1StringView("owner")).value_or(QString());
    member.name = text(card, QLatin1StringView("name")).value_or(QString());
    member.active = true;
    member.accepts = acceptsOf(card);
    return member;
}

std::optional<SphereInvitation> SphereInvitation::fromEntry(const QJsonObject &entry,
                                                            const QHash<QString, QString> &emails)
{
    const std::optional<QString> id = text(entry, QLatin1StringView("invitation_id"));
    if (!id)
        return std::nullopt;
    SphereInvitation invitation;
    invitation.id = *id;
    invitation.label = text(entry, QLatin1StringView("label"));
    if (const auto email = emails.constFind(*id); email != emails.constEnd())
        invitation.email = *email;
    invitation.maxUses = wholeNumber(entry, QLatin1StringView("max_uses")).value_or(1);
    invitation.uses = wholeNumber(entry, QLatin1StringView("uses")).value_or(0);
    invitation.domain = text(entry, QLatin1StringView("domain"));
    return invitation;
}

QString SphereInvitation::title() const
{
    if (email)
        return *email;
    if (label)
        return *label;
    if (domain)
        return QStringLiteral("Anyone at ") + *domain;
    if (maxUses < 2)
        return QStringLiteral("A link for one person");
    return QStringLiteral("A link for %1 people").arg(maxUses);
}

} // namespace talvo

/*
 * Builds sphere members and invitations from JSON entries and works out the text shown for each.
 * The fromEntry functions return nothing for entries that lack an id or, for members, aren't
 * active or are the user's own; other missing or mistyped values fall back to defaults. The shown
 * name and title are computed on demand from the stored fields. Names come from another member's
 * card, so they are checked before they are shown.
 */
#include "core/records/sphere/spheremember.h"

#include <QJsonArray>
#include <QVariant>

#include <algorithm>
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
    // QJsonValue::toObject gives an empty object for a missing or mistyped value, so the chain
    // needs no check at each step.
    const QJsonValue extensions = card.value("capabilities"_L1).toObject().value("extensions"_L1);
    if (!extensions.isArray() || extensions.toArray().isEmpty())
        return {};
    const QJsonObject params = extensions.toArray().first().toObject().value("params"_L1).toObject();
    QList<QString> kinds;
    for (const QJsonValue &kind : params.value("accepts"_L1).toArray()) {
        // One entry that isn't a string voids the whole list, including the kinds already
        // collected.
        if (!kind.isString())
            return {};
        kinds.append(kind.toString());
    }
    return kinds;
}

// Characters that change how a name reads without showing: controls, bidirectional
// embeddings, overrides and isolates, zero-width spaces and joiners, direction marks, the
// byte-order mark and the line and paragraph separators.
bool hidesInName(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || (c >= 0x200B && c <= 0x200F) || c == 0x061C || c == 0xFEFF || c == 0x2028 || c == 0x2029;
}

// Spaces, tabs and the other space separators; line breaks stay.
bool horizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString capitalised(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two UTF-16 units, and cutting between them would
    // leave a broken half, so both go to toUpper together.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

} // namespace

// Prefers the person named in the card over the owner: the name "Ana's Talvo" with the owner "ana"
// shows "Ana". A name without the suffix, or one whose person is empty, equal to the owner or
// holds a hiding character, shows the capitalised owner instead.
QString SphereMember::shownName() const
{
    static const QString suffix = u"'s Talvo"_s;
    if (name.endsWith(suffix)) {
        QStringView person = QStringView(name).chopped(suffix.size());
        // Trims only horizontal space. A line break at either end stays and is then caught by
        // hidesInName, as it lies below 0x20.
        while (!person.isEmpty() && horizontalSpace(person.front()))
            person = person.mid(1);
        while (!person.isEmpty() && horizontalSpace(person.back()))
            person.chop(1);
        // Checks whole code points, since hidesInName takes a char32_t and not UTF-16 units.
        const auto scalars = person.toUcs4();
        if (!person.isEmpty() && person != owner
            && std::none_of(scalars.cbegin(), scalars.cend(), [](uint c) { return hidesInName(c); }))
            return person.toString();
    }
    return capitalised(owner);
}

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
    // 2.5 fails the first test and 1e300 the second. Up to 2^53 each integer has its own double,
    // and the bound also keeps the cast below within the range of qint64.
    if (std::trunc(number) != number || std::fabs(number) > exactLimit)
        return std::nullopt;
    return qint64(number);
}

std::optional<SphereMember> SphereMember::fromEntry(const QJsonObject &entry, const std::optional<QString> &ownTalviId)
{
    const std::optional<QString> talvi = text(entry, QLatin1StringView("talvi"));
    // With no own id known, nobody is filtered out here, because a present text never equals an
    // empty optional.
    if (!talvi || talvi == ownTalviId)
        return std::nullopt;
    // A missing or mistyped status is an empty optional, which differs from "active" and so drops
    // the entry too.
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
    // The email comes from the caller's map, keyed by invitation id, and not from the entry;
    // without a match it stays empty.
    if (const auto email = emails.constFind(*id); email != emails.constEnd())
        invitation.email = *email;
    // An absent, mistyped or fractional count reads as a link for one use that nobody has used
    // yet.
    invitation.maxUses = wholeNumber(entry, QLatin1StringView("max_uses")).value_or(1);
    invitation.uses = wholeNumber(entry, QLatin1StringView("uses")).value_or(0);
    invitation.domain = text(entry, QLatin1StringView("domain"));
    return invitation;
}

// Takes the most specific text present, in the order email, label, domain. Presence alone decides,
// so an empty label still wins over a domain.
QString SphereInvitation::title() const
{
    if (email)
        return *email;
    if (label)
        return *label;
    if (domain)
        return QStringLiteral("Anyone at ") + *domain;
    // Zero and negative limits also read as one person; from 2 on the number is shown.
    if (maxUses < 2)
        return QStringLiteral("A link for one person");
    return QStringLiteral("A link for %1 people").arg(maxUses);
}

} // namespace talvo

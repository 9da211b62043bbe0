/*
 * Turns the sharing records into display text, select values and the body of a save, without
 * keeping state or sending anything. Display goes one way: stored owners, cents, seconds and byte
 * counts become sentences. The selects go both ways, so whenChoice and whenList, and whoChoice and
 * whoStored, must change in pairs. Absent optional values fall back to a default here, so callers
 * can pass on a record that has not arrived or is only partly filled.
 */
#include "core/settings/sharingtexts.h"

#include "core/records/saturating.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace talvo::SharingTexts {

namespace {

// Free functions have no tr() of their own, so the translation context is fixed here; existing
// translations are looked up under that exact name.
QString sharingTextsTr(const char *text) { return QCoreApplication::translate("SharingTexts", text); }

// "acme/web" and "acme/web/" both give "web", as empty pieces are skipped. A text with no pieces,
// such as "/", comes back unchanged.
QString lastPiece(const QString &repo)
{
    const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? repo : pieces.last();
}

} // namespace

// For display only: the runner's values and comparisons keep the owner as stored.
QString ownerForDisplay(const QString &owner)
{
    if (owner.isEmpty())
        return owner;
    return owner.left(1).toUpper() + owner.mid(1);
}

// The result is neither rounded nor capped: 1500 cents spent of 40000 gives 3.75, and overspending
// gives more than 100.
double usedPercent(const RunnerGrants::Grant &grant)
{
    qint64 spent = 0;
    const bool everyone = grant.who == QLatin1String("everyone");
    for (auto it = grant.usedCents.begin(); it != grant.usedCents.end(); ++it)
        if (everyone || it.key() == grant.who)
            spent = saturatingAdd(spent, it.value());
    return double(spent) * 100.0 / double(std::max<qint64>(grant.budgetCents, 1));
}

QString grantLine(const std::optional<RunnerGrants::Grant> &grant, bool keyStored, bool macShared)
{
    // No grant and a grant to "nobody" read the same, so the code below can rely on a grant with
    // somebody in it.
    if (!grant || grant->who == QLatin1String("nobody"))
        return sharingTextsTr("Not shared");
    const QString name = grant->who == QLatin1String("everyone") ? sharingTextsTr("Everyone")
                                                                 : ownerForDisplay(grant->who);
    const qint64 used = qint64(std::round(usedPercent(*grant)));
    // The three texts go in with one arg() call, so a percent sign within a name is not taken for
    // a placeholder. The limit is share plus extra: 20 and 10 show as 30%.
    QString line = sharingTextsTr("%1 used %2% of %3% this month")
                       .arg(name, QString::number(used), QString::number(saturatingAdd(grant->share, grant->extra)));
    // The grant's own word on its key wins; keyStored counts only when the grant says nothing.
    if (!grant->keyInVault.value_or(keyStored))
        line += sharingTextsTr(". Put its key in Talvo’s vault as %1 to share it").arg(grant->vaultKeyName());
    if (!macShared)
        line += sharingTextsTr(". Their jobs run on this computer: share this computer too");
    return line;
}

QList<Choice> whoOptions(const QList<QString> &people, const QString &who)
{
    QList<Choice> made{{QStringLiteral("nobody"), sharingTextsTr("Nobody")},
                       {QStringLiteral("everyone"), sharingTextsTr("Everyone")}};
    QList<QString> listed = people;
    // Somebody who is no longer among the people still gets an entry, so the select can show the
    // current choice: people "mia" with who "leo" lists Nobody, Everyone, Mia, Leo.
    if (who != QLatin1String("nobody") && who != QLatin1String("everyone") && !listed.contains(who))
        listed.append(who);
    for (const QString &person : listed)
        made.append({person, ownerForDisplay(person)});
    return made;
}

GrantBody grantBody(const QString &account, const std::optional<RunnerGrants::Grant> &grant, const QString &who,
                    std::optional<qint64> share, std::optional<qint64> budgetDollars)
{
    GrantBody body;
    body.account = account;
    body.who = who;
    body.share = share.value_or(grant ? grant->share : 20);
    // A picked 25 becomes 2500 cents, and a huge amount saturates instead of overflowing. Without
    // a pick the held cents pass through untouched, so 12345 is not cut to whole dollars.
    if (budgetDollars)
        body.budgetCents = saturatingMulDiv(*budgetDollars, 100, 1);
    else
        body.budgetCents = grant ? grant->budgetCents : 40000;
    body.resetsDay = grant ? grant->resetsDay : 1;
    return body;
}

QString workspaceName(const std::optional<QString> &name) { return name ? *name : sharingTextsTr("your Talvosphere"); }

QString bytes(qint64 count) { return QLocale().formattedDataSize(count, 1, QLocale::DataSizeSIFormat); }

std::optional<QString> imageLine(const RunnerSharingMac &mac)
{
    // The order of the checks matters: readiness wins over whatever the image record says, and the
    // record must exist before its state is read. A total of at least 1 is looked at only once
    // fetching and failed are ruled out.
    if (mac.ready)
        return std::nullopt;
    if (!mac.image)
        return sharingTextsTr("This computer needs Talvo’s VM before it can run anyone’s jobs.");
    const RunnerSharingMac::Image &image = *mac.image;
    if (image.state == QLatin1String("fetching"))
        return sharingTextsTr("Getting the VM’s image: %1 of %2.")
            .arg(bytes(image.done.value_or(0)), bytes(image.total.value_or(0)));
    if (image.state == QLatin1String("failed"))
        return image.error.value_or(sharingTextsTr("The VM’s image couldn’t be fetched."));
    if (image.total.value_or(0) >= 1)
        return sharingTextsTr("Turning it on gets the VM’s image first (%1).").arg(bytes(*image.total));
    return sharingTextsTr("The VM isn’t bundled in this build of Talvo.");
}

// A list with neither known value, an empty one included, shows as "away".
QString whenChoice(const QList<QString> &when)
{
    const bool away = when.contains(QStringLiteral("away"));
    const bool schedule = when.contains(QStringLiteral("schedule"));
    if (away && schedule)
        return QStringLiteral("both");
    return schedule ? QStringLiteral("nights") : QStringLiteral("away");
}

// The way back from whenChoice; an unknown choice is stored as "away" too.
QList<QString> whenList(const QString &choice)
{
    if (choice == QLatin1String("both"))
        return {QStringLiteral("away"), QStringLiteral("schedule")};
    if (choice == QLatin1String("nights"))
        return {QStringLiteral("schedule")};
    return {QStringLiteral("away")};
}

// Only "people" is renamed; other values pass through in both directions.
QString whoChoice(const QString &who) { return who == QLatin1String("people") ? QStringLiteral("chosen") : who; }

QString whoStored(const QString &choice)
{
    return choice == QLatin1String("chosen") ? QStringLiteral("people") : choice;
}

QList<Person> peopleRows(const QList<SphereMember> &members, const std::optional<QList<QString>> &waiting)
{
    QList<Person> rows;
    QList<QString> active;
    for (const SphereMember &member : members) {
        if (!member.active)
            continue;
        active.append(member.owner);
        // The prefixes keep the two kinds of key apart, even when a talvi and a waiting text are
        // equal.
        rows.append({QStringLiteral("member/") + member.talvi, member.owner, false});
    }
    // An inactive member's owner is not in `active`, so if it is also waiting it gets a waiting
    // row.
    for (const QString &owner : waiting.value_or(QList<QString>()))
        if (!active.contains(owner))
            rows.append({QStringLiteral("waiting/") + owner, owner, true});
    return rows;
}

QList<QString> withPerson(QList<QString> people, const QString &owner, bool on)
{
    if (!on)
        people.removeAll(owner);
    else if (!people.contains(owner))
        people.append(owner);
    return people;
}

QList<QString> sharingPeople(const QList<SphereMember> &members, const std::optional<QString> &ownOwner)
{
    QList<QString> people;
    // Without an own owner nobody is left out but the inactive members.
    for (const SphereMember &member : members)
        if (member.active && (!ownOwner || member.owner != *ownOwner))
            people.append(member.owner);
    return people;
}

std::optional<RunnerGrants::Grant> grantOf(const RunnerGrants &grants, const QString &account)
{
    for (const RunnerGrants::Grant &grant : grants.grants)
        if (grant.account && *grant.account == account)
            return grant;
    return std::nullopt;
}

bool acceptsRequests(const std::optional<RunnerSharingMac> &mac, const std::optional<RunnerGrants> &grants)
{
    // The switch alone is enough; with it off or its record absent, one grant to somebody other
    // than "nobody" still counts. With neither record the answer is no.
    if (mac && mac->settings.on)
        return true;
    if (grants)
        for (const RunnerGrants::Grant &grant : grants->grants)
            if (grant.who != QLatin1String("nobody"))
                return true;
    return false;
}

QString weekLine(const RunnerSharingMac::Week &week)
{
    if (week.jobs < 1)
        return sharingTextsTr("None this week.");
    // Whole minutes, rounded down: 3599 seconds read "59 min", and 3900 seconds are 65 minutes, so
    // "1 h 5 min".
    const qint64 minutes = week.wallSeconds / 60;
    const QString time = week.wallSeconds < 3600 ? sharingTextsTr("%1 min").arg(minutes)
                                                 : sharingTextsTr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    const QString jobs = week.jobs == 1 ? sharingTextsTr("1 job") : sharingTextsTr("%1 jobs").arg(week.jobs);
    return sharingTextsTr("This week: %1, %2.").arg(jobs, time);
}

QString guestAbout(const RunnerSharingMac::Guest &guest, const QDateTime &now)
{
    const QString agent = guest.agent == QLatin1String("codex") ? sharingTextsTr("Codex")
                                                                : sharingTextsTr("Claude Code");
    // A start later than `now`, as when two clocks disagree, counts as 0 minutes instead of a
    // negative time.
    const qint64 minutes = std::max<qint64>(0, guest.started.secsTo(now) / 60);
    QString about = sharingTextsTr("%1 on %2’s account · %3 · %4 min")
                        .arg(agent, ownerForDisplay(guest.fromOwner), lastPiece(guest.repo), QString::number(minutes));
    if (guest.state == QLatin1String("paused"))
        about += sharingTextsTr(" · Paused");
    return about;
}

} // namespace talvo::SharingTexts

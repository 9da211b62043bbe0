#include "core/settings/sharingtexts.h"

#include "core/records/saturating.h"

#include <QCoreApplication>

#include <cmath>

namespace talvo::SharingTexts {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("SharingTexts", text); }

QString lastPiece(const QString &repo)
{
    const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? repo : pieces.last();
}

} // namespace

QString ownerForDisplay(const QString &owner)
{
    if (owner.isEmpty())
        return owner;
    return owner.left(1).toUpper() + owner.mid(1);
}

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
    if (!grant || grant->who == QLatin1String("nobody"))
        return tr("Not shared");
    const QString name = grant->who == QLatin1String("everyone") ? tr("Everyone") : ownerForDisplay(grant->who);
    const qint64 used = qint64(std::round(usedPercent(*grant)));
    QString line = tr("%1 used %2% of %3% this month")
                       .arg(name, QString::number(used), QString::number(saturatingAdd(grant->share, grant->extra)));
    if (!grant->keyInVault.value_or(keyStored))
        line += tr(". Put its key in Talvo’s vault as %1 to share it").arg(grant->vaultKeyName());
    if (!macShared)
        line += tr(". Their jobs run on this computer: share this computer too");
    return line;
}

QList<Choice> whoOptions(const QList<QString> &people, const QString &who)
{
    QList<Choice> made{{QStringLiteral("nobody"), tr("Nobody")}, {QStringLiteral("everyone"), tr("Everyone")}};
    QList<QString> listed = people;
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
    if (budgetDollars)
        body.budgetCents = saturatingMulDiv(*budgetDollars, 100, 1);
    else
        body.budgetCents = grant ? grant->budgetCents : 40000;
    body.resetsDay = grant ? grant->resetsDay : 1;
    return body;
}

QString weekLine(const RunnerSharingMac::Week &week)
{
    if (week.jobs < 1)
        return tr("None this week.");
    const qint64 minutes = week.wallSeconds / 60;
    const QString time = week.wallSeconds < 3600 ? tr("%1 min").arg(minutes)
                                                 : tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    const QString jobs = week.jobs == 1 ? tr("1 job") : tr("%1 jobs").arg(week.jobs);
    return tr("This week: %1, %2.").arg(jobs, time);
}

QString guestAbout(const RunnerSharingMac::Guest &guest, const QDateTime &now)
{
    const QString agent = guest.agent == QLatin1String("codex") ? tr("Codex") : tr("Claude Code");
    const qint64 minutes = std::max<qint64>(0, guest.started.secsTo(now) / 60);
    QString about = tr("%1 on %2’s account · %3 · %4 min")
                        .arg(agent, ownerForDisplay(guest.fromOwner), lastPiece(guest.repo), QString::number(minutes));
    if (guest.state == QLatin1String("paused"))
        about += tr(" · Paused");
    return about;
}

} // namespace talvo::SharingTexts

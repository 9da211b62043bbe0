#pragma once

// The words and sums of the sharing page, apart from its widgets: the usage shares (who may
// run jobs on an account, how much of it is spent, the body a save sends), the guest jobs
// running here and the week's tally.

#include "core/records/api/bodies.h"
#include "core/records/api/sharing.h"
#include "core/records/sphere/spheremember.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

namespace SharingTexts {

struct Choice
{
    QString value;
    QString label;
    bool operator==(const Choice &) const = default;
};

// The first character upper-cased, the rest as it is: mia is Mia.
QString ownerForDisplay(const QString &owner);

// The share of the budget spent this month, in percent: every entry for "everyone", else
// the entry of `who`; a budget of 0 or less counts as 1.
double usedPercent(const RunnerGrants::Grant &grant);
// "Mia used 0% of 30% this month", and what is missing for it to work.
QString grantLine(const std::optional<RunnerGrants::Grant> &grant, bool keyStored, bool macShared);
// Nobody, Everyone, then the people and the current choice when it is none of them.
QList<Choice> whoOptions(const QList<QString> &people, const QString &who);
// What a save sends: the grant's own values unless picked, and for an account with no grant
// 20 %, $400 a month and the first day. The budget is sent to the cent as the runner holds it
// unless a budget (in whole dollars) was picked.
GrantBody grantBody(const QString &account, const std::optional<RunnerGrants::Grant> &grant, const QString &who,
                    std::optional<qint64> share, std::optional<qint64> budgetDollars);

// The workspace as the page names it: its name, or "your Talvosphere" without one.
QString workspaceName(const std::optional<QString> &name);
// Byte counts as a file manager writes them (SI units, one decimal).
QString bytes(qint64 count);
// What the virtual machine's image stands at, under the sharing switch; none once it is ready.
std::optional<QString> imageLine(const RunnerSharingMac &mac);

// The When select works on one value made from the list: "away", "nights" or "both".
QString whenChoice(const QList<QString> &when);
QList<QString> whenList(const QString &choice);
// The Who select shows the stored "people" as "chosen" and stores it back so.
QString whoChoice(const QString &who);
QString whoStored(const QString &choice);

// A row of the people this computer is shared with: the active members in their order, then
// those waiting to join who are not active members yet.
struct Person
{
    QString key; // the member's talvi, or the waiting text, each kind apart
    QString owner; // the value the runner keeps in `people`
    bool waiting = false;
    bool operator==(const Person &) const = default;
};
QList<Person> peopleRows(const QList<SphereMember> &members, const std::optional<QList<QString>> &waiting);
// `people` with `owner` switched on (appended when absent) or off (every occurrence gone).
QList<QString> withPerson(QList<QString> people, const QString &owner, bool on);
// Whom an account may be shared with: the active members but the user, in member order.
QList<QString> sharingPeople(const QList<SphereMember> &members, const std::optional<QString> &ownOwner);
// The grant of an account: the first that names it.
std::optional<RunnerGrants::Grant> grantOf(const RunnerGrants &grants, const QString &account);
// Whether the user's card should accept run requests and share offers: this computer is
// shared, or some account is.
bool acceptsRequests(const std::optional<RunnerSharingMac> &mac, const std::optional<RunnerGrants> &grants);

// "This week: 3 jobs, 1 h 5 min.", or "None this week.".
QString weekLine(const RunnerSharingMac::Week &week);
// "Claude Code on Mia’s account · web · 12 min", with " · Paused" for a paused job.
QString guestAbout(const RunnerSharingMac::Guest &guest, const QDateTime &now);

} // namespace SharingTexts

} // namespace talvo

// Keeping the member card and the delegation current.
#include "core/sphere/spheremodel.h"

#include "core/platform/sleep.h"
#include "core/platform/wakewatch.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerpath.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/profile.h"
#include "core/sphere/spherecard.h"

#include <QCoroTask>

#include <time.h>

using namespace std::chrono_literals;

namespace talvo {

namespace {

const QString publishedScope = QStringLiteral(
    "send:review_request send:question send:run_request send:share_offer reply receive directory:read audit:read");
constexpr auto recheckDelegation = 6h;
// Five days, 432000 seconds: a delegation with more time than this left is not renewed by the
// later checks of runTimedLoop.
constexpr auto renewalMargin = std::chrono::seconds(5 * 24 * 3600);
constexpr auto waitUntilChecked = 60s;
constexpr auto waitWhenChecked = 300s;

std::chrono::seconds bootClock()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec);
}

// A QTimer stops while the computer sleeps; the boot clock does not, so the deadline is
// checked again on waking.
QCoro::Task<> sleepOnBootClock(std::chrono::seconds duration, CancellationToken cancel)
{
    // Created on first use and never deleted, so all sleeps share one watch and it outlives each
    // of them.
    static WakeWatch *const wake = new WakeWatch;
    const std::chrono::seconds deadline = bootClock() + duration;
    while (!cancel.isCancelled()) {
        const std::chrono::seconds left = deadline - bootClock();
        if (left <= 0s)
            co_return;
        // A token for this round alone: waking or the outer cancellation ends the current sleep,
        // and the loop then decides whether to go on. If a 300 s sleep is interrupted when the
        // boot clock has moved 120 s, the next round sleeps for the remaining 180 s.
        CancellationToken woke;
        const auto onWake = QObject::connect(wake, &WakeWatch::woke, wake, [woke] { woke.cancel(); });
        const auto onCancel = cancel.onCancel(wake, [woke] { woke.cancel(); });
        co_await sleepFor(left, woke);
        // The watch outlives the round, so without this its connections would pile up, one for
        // each round.
        QObject::disconnect(onWake);
        QObject::disconnect(onCancel);
    }
}

bool usableName(const QString &given)
{
    // The limit counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts
    // once towards the 90.
    return !given.isEmpty() && given.toUcs4().size() <= 90 && !hasControlOrBidiCharacters(given);
}

} // namespace

// An unusable given name falls back to the owner. ensureCard compares this text with the published
// card's name, so a change to the wording here makes existing cards stale and has them signed
// again.
QString cardName(const QString &owner, const QString &given)
{
    return (usableName(given) ? given : owner) + QStringLiteral("'s Talvo");
}

SphereModel::UpkeepClock SphereModel::UpkeepClock::system()
{
    // Intervals are measured on the boot clock and expiry on UTC wall time. runTimedLoop reaches
    // the clocks and the sleep through this struct alone, so a caller can put in others.
    return {bootClock, [] { return QDateTime::currentDateTimeUtc(); }, sleepOnBootClock};
}

namespace {

// Absent fields become empty strings. The callers rule out a missing workspace or talviId first;
// ensureCard and publishCard also require the url.
CardSubject subjectOf(const SphereModel::Membership &membership)
{
    return {membership.url.value_or(QString()), membership.sphere.value_or(QString()),
            membership.talviId.value_or(QString()), membership.owner};
}

} // namespace

QCoro::Task<std::optional<SphereModel::Membership>> SphereModel::readMembership()
{
    const Runner runner = requireRunner();
    try {
        co_return co_await runner.sphereMembership();
    } catch (const RunnerError &error) {
        // Just a 404 means no membership. Other errors go on to the caller, so a failed request is
        // not mistaken for being in no workspace.
        if (error.status() != 404)
            throw;
    }
    co_return std::nullopt; // a runner without workspace endpoints is in none
}

QCoro::Task<bool> SphereModel::ensureCard()
{
    const std::optional<Membership> membership = co_await readMembership();
    // The overload taking a membership does the work; runTimedLoop calls it directly so that its
    // one read serves both checks.
    co_return co_await ensureCard(membership);
}

QCoro::Task<bool> SphereModel::ensureCard(std::optional<Membership> membership)
{
    if (!membership || !membership->joined() || !membership->url || !membership->sphere || !membership->talviId)
        co_return false;
    const Runner runner = requireRunner();
    const QString wanted = cardName(membership->owner, Profile::shared().given());
    // A missing card is not stale. It is signed when the runner reports "card_needed", and an
    // existing one also when its name no longer matches the profile.
    const bool stale = membership->card && membership->card->name != wanted;
    if (membership->sealing != QLatin1StringView("card_needed") && !stale)
        co_return false;
    const OwnerKey key = co_await OwnerKey::load(membership->owner);
    // The accepted kinds are carried over from the membership, so a new name does not change what
    // the member accepts.
    const QJsonObject card =
        co_await signedCard(runner, key, subjectOf(*membership), membership->accepts.value_or(QStringList()));
    const QJsonObject update{{QStringLiteral("card"), card}};
    const RunnerPath target("v1/talvid/sphere/membership");
    co_await runner.sphereJSON("PUT", target, update);
    co_return true;
}

QCoro::Task<> SphereModel::publishCard(bool accepts)
{
    // The model may be destroyed while a request is awaited. The steps up to the PUT work on local
    // copies, and the guard is checked before refresh() uses the model again.
    const QPointer<SphereModel> self(this);
    const Runner runner = requireRunner();
    const std::optional<Membership> membership = co_await runner.sphereMembership();
    if (!membership || !membership->joined() || !membership->url || !membership->sphere || !membership->talviId)
        throw RunnerError(notInSphere);
    const OwnerKey key = co_await OwnerKey::load(membership->owner);
    // Left empty when `accepts` is false, so the new card then lists no accepted kinds.
    QStringList kinds;
    if (accepts)
        kinds << QStringLiteral("run_request") << QStringLiteral("share_offer");
    const QJsonObject card = co_await signedCard(runner, key, subjectOf(*membership), kinds);
    const QString token = delegationToken(key, subjectOf(*membership), QDateTime::currentDateTimeUtc(), publishedScope);
    // Card and delegation go in one request, unlike the upkeep methods, which each send the one
    // part they renew.
    const QJsonObject update{{QStringLiteral("card"), card}, {QStringLiteral("delegation"), token}};
    const RunnerPath target("v1/talvid/sphere/membership");
    co_await runner.sphereJSON("PUT", target, update);
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<bool> SphereModel::renewDelegation(QDateTime now, std::optional<std::chrono::seconds> margin)
{
    const std::optional<Membership> membership = co_await readMembership();
    co_return co_await renewDelegation(membership, now, margin);
}

QCoro::Task<bool> SphereModel::renewDelegation(std::optional<Membership> membership, QDateTime now,
                                               std::optional<std::chrono::seconds> margin)
{
    if (!membership || !membership->joined() || !membership->sphere || !membership->talviId || !membership->delegation
        || !membership->delegation->scope)
        co_return false;
    const std::optional<QDateTime> &ends = membership->delegation->expiresAt;
    // A delegation without an expiry counts as having 0 seconds left, so a margin of zero or more
    // does not hold back its renewal.
    const qint64 remaining = ends ? now.secsTo(*ends) : 0;
    // Without a margin the renewal goes ahead whatever time is left. With the five-day margin, six
    // days left (518400 s) returns false and four days (345600 s) renews.
    if (margin && remaining > margin->count())
        co_return false;
    const Runner runner = requireRunner();
    const OwnerKey key = co_await OwnerKey::load(membership->owner);
    // Signs the scope the delegation already has, not publishedScope, so a renewal extends the
    // time without changing what was granted.
    const QString token = delegationToken(key, subjectOf(*membership), now, *membership->delegation->scope);
    const QJsonObject update{{QStringLiteral("delegation"), token}};
    const RunnerPath target("v1/talvid/sphere/membership");
    co_await runner.sphereJSON("PUT", target, update);
    co_return true;
}

QCoro::Task<> SphereModel::runTimedLoop(RunnerSource runner, CancellationToken cancel, UpkeepClock clock)
{
    SphereModel model(std::move(runner));
    std::optional<std::chrono::seconds> lastCheck;
    while (!cancel.isCancelled()) {
        // One read of the membership serves both checks of a pass.
        std::optional<std::optional<Membership>> read;
        try {
            // The outer optional says whether the read succeeded, the inner one whether there is a
            // membership. A successful read of none still reaches the checks below, which return
            // false for it.
            read = co_await model.readMembership();
        } catch (const std::exception &) {
            // Tried again on the next pass.
        }
        // The first pass is due at once. After that the check falls due every 21600 s, while the
        // membership and card are looked at on each pass, about 300 s apart.
        if (read && (!lastCheck || clock.boot() - *lastCheck >= recheckDelegation)) {
            try {
                // The first check passes no margin, so the delegation is renewed once at the start
                // of the loop however long it still runs.
                co_await model.renewDelegation(*read, clock.now(),
                                               lastCheck ? std::optional(renewalMargin) : std::nullopt);
                // Set only after the call returned. If the first check throws, lastCheck stays
                // empty, so the next pass comes after 60 s and again renews without a margin.
                lastCheck = clock.boot();
            } catch (const std::exception &) {
                // Tried again on the next pass.
            }
        }
        if (read) {
            try {
                co_await model.ensureCard(*read);
            } catch (const std::exception &) {
                // Tried again on the next pass.
            }
        }
        if (cancel.isCancelled())
            break;
        co_await clock.sleep(lastCheck ? waitWhenChecked : waitUntilChecked, cancel);
    }
}

} // namespace talvo

/*
 * Shows and edits how this computer shares its runner. A load fetches the record, then the grants,
 * then what the workspace needs, and arms a timer for the next load. Edits to settings go through
 * change() into the save queue, which sends them with sendSettings(), while grants and guest jobs
 * have requests of their own. m_tag names the runner the shown record came from: actions are sent
 * only while it still matches, and answers are checked again after each wait.
 */
#include "core/settings/sharingmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/records/api/bodies.h"
#include "core/settings/sharingtexts.h"
#include "core/sphere/spheremodel.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <utility>

namespace talvo {

namespace {

// Catches nothing, so an error from decoding reaches the caller: load() shows it as the page's
// problem, and in sendSettings() it makes the save fail.
RunnerSharingMac decodedMac(const QJsonObject &raw)
{
    RunnerSharingMac mac;
    decodeJson(QJsonValue(raw), mac);
    return mac;
}

QJsonArray textArray(const QList<QString> &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

} // namespace

SharingModel::Workspace SharingModel::workspaceOf(SphereModel &sphere)
{
    // The closures can outlive the sphere model, so each one checks this pointer when called
    // instead of holding a reference.
    QPointer<SphereModel> at(&sphere);
    Workspace made;
    made.name = [at] { return at ? at->name() : std::nullopt; };
    made.ownOwner = [at]() -> std::optional<QString> {
        if (!at || !at->membership())
            return std::nullopt;
        return at->membership()->owner;
    };
    made.members = [at] { return at ? at->members() : QList<SphereMember>(); };
    // Picks a task to return and is no coroutine itself. The inner lambda is one and captures
    // nothing, because its closure is a temporary that is gone after this statement.
    made.refresh = [at]() -> QCoro::Task<> {
        if (!at)
            return []() -> QCoro::Task<> { co_return; }();
        return at->refresh();
    };
    made.publishCard = [at](bool accepts) -> QCoro::Task<> {
        if (!at)
            return []() -> QCoro::Task<> {
                // Throws instead of finishing, because turnOn() and saveGrant() take a normal
                // return to mean that the card is published and go on.
                throw Cancelled();
                // Not reached, but it makes the lambda a coroutine, so the exception is kept in
                // the task and appears at the co_await.
                co_return;
            }();
        return at->publishCard(accepts);
    };
    return made;
}

SharingModel::SharingModel(const RunnerSource &source, const FeedStore &store, SphereModel &sphere, QObject *parent)
    : SharingModel(source, store, workspaceOf(sphere), parent)
{
    // Only this constructor forwards workspace changes. With a Workspace passed in directly, no
    // signal tells of them.
    for (auto signal : {&SphereModel::nameChanged, &SphereModel::membershipChanged, &SphereModel::membersChanged})
        connect(&sphere, signal, this, &SharingModel::changed);
}

SharingModel::SharingModel(const RunnerSource &source, const FeedStore &store, Workspace workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(std::move(workspace))
    , m_loader(source, &store)
    , m_queue([this](QJsonObject whole) -> QCoro::Task<QJsonObject> {
        // Looked up at each send, not when the edit was made. If the shown record's runner is no
        // longer followed, Cancelled ends the save without a message.
        const std::optional<Runner> runner = m_loader.runnerFor(m_tag);
        if (!runner)
            return []() -> QCoro::Task<QJsonObject> {
                throw Cancelled();
                co_return QJsonObject();
            }();
        return sendSettings(this, *runner, m_tag, std::move(whole));
    })
{
    // Single shot, as each load arms the timer when it ends: a slow runner is not asked again
    // while its answer is still awaited.
    m_poll.setSingleShot(true);
    m_poll.setInterval(pollEvery);
    connect(&m_poll, &QTimer::timeout, &m_loader, &KeyedLoader::reload);
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        // What was shown came from another runner: nothing of it stays, nothing of it is sent.
        m_mac.reset();
        m_grants.reset();
        m_problem.reset();
        // Reset ahead of the queue, whose clear() may signal the end of a save: settled() would
        // then lift the busy state and emit changed() with the reset half done.
        m_turning = false;
        m_queue.clear();
        m_poll.stop();
        setBusy(false);
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        if (const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag))
            runDetached(load(this, *runner, ticket), Logger::runner(), QStringLiteral("loading the sharing failed: "));
    });
    connect(&m_queue, &SaveQueue::saved, this, [this] {
        m_problem.reset();
        Q_EMIT changed();
    });
    connect(&m_queue, &SaveQueue::failed, this, [this](const QString &sentence) {
        m_problem = sentence;
        Q_EMIT changed();
    });
    connect(&m_queue, &SaveQueue::savingChanged, this, [this](bool saving) {
        if (!saving)
            settled();
    });
}

void SharingModel::setShown(bool shown)
{
    // A load still under way does not restart the timer when it ends, since armPoll() asks whether
    // the page is shown.
    if (!shown)
        m_poll.stop();
    m_loader.setShown(shown);
}

bool SharingModel::hasRunner() const { return m_loader.runner().has_value(); }

// Lays the queue's unanswered edits over the last decoded record. With 2 jobs at once stored and 4
// just chosen, it gives 4 while the save runs, and 2 again if the save fails.
std::optional<RunnerSharingMac> SharingModel::mac() const
{
    if (!m_mac)
        return std::nullopt;
    RunnerSharingMac shown = *m_mac;
    try {
        decodeJson(QJsonValue(m_queue.pending()), shown.settings);
    } catch (const std::exception &) {
        // Decoding may have filled some fields before it threw, so all the settings are taken back
        // from the last good record.
        shown.settings = m_mac->settings;
    }
    return shown;
}

QString SharingModel::workspaceName() const { return SharingTexts::workspaceName(m_workspace.name()); }

QList<SphereMember> SharingModel::members() const { return m_workspace.members(); }

std::optional<QString> SharingModel::ownOwner() const { return m_workspace.ownOwner(); }

void SharingModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void SharingModel::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    Q_EMIT changed();
}

void SharingModel::armPoll()
{
    if (m_loader.isShown())
        m_poll.start();
}

// Publishes its results in stages, so the record shows before the grants arrive. The model may be
// gone or the ticket outdated after any co_await, which is why each one is followed by the same
// check before members are used.
QCoro::Task<> SharingModel::load(QPointer<SharingModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    // Whichever way this load ends, the next one comes a few seconds after it, while it is
    // still the page's latest.
    const auto next = qScopeGuard([self, ticket] {
        // A load that was overtaken arms nothing, which leaves the timer to the latest one.
        if (self && self->m_loader.lands(ticket))
            self->armPoll();
    });
    std::optional<QJsonObject> raw;
    std::optional<RunnerSharingMac> mac;
    try {
        raw = co_await runner.sharingMacJSON();
        if (raw)
            mac = decodedMac(*raw);
    } catch (const std::exception &error) {
        if (self && self->m_loader.lands(ticket))
            self->setProblem(problemSentence(error));
        co_return;
    }
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    self->m_mac = std::move(mac);
    // Record, tag and queue base change together with no wait between them, so an edit cannot pair
    // one runner's record with another runner's tag. Edits not yet saved stay on top of the new
    // base.
    self->m_tag = ticket.tag;
    self->m_queue.setBase(raw ? raw->value(QLatin1String("settings")).toObject() : QJsonObject());
    Q_EMIT self->changed();

    std::optional<RunnerGrants> grants;
    try {
        grants = co_await runner.grants();
    } catch (const std::exception &error) {
        if (self && self->m_loader.lands(ticket))
            self->setProblem(problemSentence(error));
        co_return;
    }
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    self->m_grants = std::move(grants);
    Q_EMIT self->changed();

    // The workspace is asked when the page shows or the runner changes, never on the poll: a
    // runner outside any workspace would be asked every few seconds.
    if (ticket.keyed && !self->m_workspace.name()) {
        try {
            co_await self->m_workspace.refresh();
        } catch (const std::exception &) {
            // the next load asks again
        }
        if (!self || !self->m_loader.lands(ticket))
            co_return;
        Q_EMIT self->changed();
    }

    // Until m_renewed is set, the loads that get this far, polls included, ask for the shares
    // again. A failed answer is passed over quietly, as the next load repeats it.
    if (!self->m_mac || !self->m_workspace.ownOwner() || self->m_renewed)
        co_return;
    std::optional<RunnerShares> shares;
    try {
        shares = co_await runner.shares();
    } catch (const std::exception &) {
        co_return;
    }
    // m_renewed is tested a second time because another load may have set it while this one waited
    // for the shares.
    if (!self || !self->m_loader.lands(ticket) || !shares || shares->takesShares || self->m_renewed)
        co_return;
    // The runner holds no card that takes requests: publish one, once per page, that takes
    // them only while something is shared.
    self->m_renewed = true;
    const bool accepts = SharingTexts::acceptsRequests(self->m_mac, self->m_grants);
    try {
        co_await self->m_workspace.publishCard(accepts);
    } catch (const std::exception &) {
        // not tried again for this page
    }
}

void SharingModel::change(const QJsonObject &edits)
{
    // m_tag belongs to the record on screen. An edit based on it must not be written to a runner
    // followed since.
    if (!m_mac || !m_loader.runnerFor(m_tag))
        return; // nothing shown, or another runner's
    m_queue.change(edits);
    Q_EMIT changed();
}

QCoro::Task<QJsonObject> SharingModel::sendSettings(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag,
                                                    QJsonObject whole)
{
    const QJsonObject answer = co_await runner.saveSharingSettingsJSON(std::move(whole));
    // Decoded before anything is returned, so an answer that cannot be read counts as a failed
    // save. m_mac takes the whole answer before the queue emits saved(), and the queue gets only
    // the settings part as its new base.
    RunnerSharingMac mac = decodedMac(answer);
    if (self && self->m_loader.isCurrent(tag))
        self->m_mac = std::move(mac);
    co_return answer.value(QLatin1String("settings")).toObject();
}

// Turning on publishes the card first and then saves, turning off only saves. Busy lasts over both
// steps and blocks another switch and shareAccount() meanwhile.
void SharingModel::setSharing(bool on)
{
    if (!m_mac || m_busy || !m_loader.runnerFor(m_tag))
        return;
    setBusy(true);
    if (on) {
        runDetached(turnOn(this, m_tag), Logger::runner(), QStringLiteral("turning sharing on failed: "));
        return;
    }
    // Set before change(), because a save that ends at once calls settled() from within it and
    // would find nothing to lift.
    m_turning = true;
    change({{QStringLiteral("on"), false}});
}

// Sharing is switched on only after the card is published. If publishing fails, the problem is
// shown and the setting is not sent.
QCoro::Task<> SharingModel::turnOn(QPointer<SharingModel> self, KeyedLoader::Tag tag)
{
    std::optional<QString> failure;
    try {
        co_await self->m_workspace.publishCard(true);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    // Another runner's page since: nothing is sent to it, and its own load cleared the rest.
    if (!self->m_loader.isCurrent(tag) || !self->m_mac) {
        self->setBusy(false);
        co_return;
    }
    if (failure) {
        self->setProblem(failure);
        self->setBusy(false);
        co_return;
    }
    self->m_turning = true;
    self->change({{QStringLiteral("on"), true}});
}

// Runs whenever the queue falls idle, after success and failure alike. The exchange lets only a
// save begun by the sharing switch lift the busy state, so an ordinary edit does not end a grant
// still being saved.
void SharingModel::settled()
{
    if (std::exchange(m_turning, false))
        setBusy(false);
}

void SharingModel::setWhen(const QString &choice)
{
    change({{QStringLiteral("when"), textArray(SharingTexts::whenList(choice))}});
}

void SharingModel::setWho(const QString &choice) { change({{QStringLiteral("who"), SharingTexts::whoStored(choice)}}); }

void SharingModel::setPerson(const QString &owner, bool on)
{
    // Starts from mac(), which includes unsaved edits, because the list is stored whole. With A
    // stored, adding B and then C quickly sends A, B and C; starting from m_mac, the second edit
    // would lose B.
    const std::optional<RunnerSharingMac> now = mac();
    if (!now)
        return;
    change({{QStringLiteral("people"), textArray(SharingTexts::withPerson(now->settings.people, owner, on))}});
}

void SharingModel::setJobsAtOnce(qint64 jobs) { change({{QStringLiteral("jobsAtOnce"), jobs}}); }

void SharingModel::setSize(const QString &size) { change({{QStringLiteral("size"), size}}); }

void SharingModel::setWork(const QString &work) { change({{QStringLiteral("work"), work}}); }

void SharingModel::shareAccount(const QString &account, const QString &who, std::optional<qint64> share,
                                std::optional<qint64> budgetDollars)
{
    if (m_busy || !m_grants)
        return;
    const std::optional<Runner> runner = m_loader.runnerFor(m_tag);
    if (!runner)
        return;
    setBusy(true);
    // Grants bypass the save queue, so the busy state is what keeps a second one from starting.
    // The account's present grant is read now and travels with the request.
    runDetached(
        saveGrant(this, *runner, m_tag, account, SharingTexts::grantOf(*m_grants, account), who, share, budgetDollars),
        Logger::runner(), QStringLiteral("sharing an account failed: "));
}

QCoro::Task<> SharingModel::saveGrant(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag, QString account,
                                      std::optional<RunnerGrants::Grant> grant, QString who,
                                      std::optional<qint64> share, std::optional<qint64> budgetDollars)
{
    // Lifts the busy state on each way out, early returns included, and does nothing once the
    // model is gone.
    const auto done = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    const auto fail = [self, tag](const std::exception &error) {
        if (self && self->m_loader.isCurrent(tag))
            self->setProblem(problemSentence(error));
    };
    const QString nobody = QStringLiteral("nobody");
    // A missing grant and one for "nobody" both count as not shared. Going from either to someone
    // publishes the card first, while changing an existing share or ending it skips that step.
    const bool shared = grant && grant->who != nobody;
    if (!shared && who != nobody) {
        // Whoever gets the account must be able to reach this user first.
        try {
            co_await self->m_workspace.publishCard(true);
        } catch (const std::exception &error) {
            fail(error);
            co_return;
        }
        if (!self || !self->m_loader.isCurrent(tag))
            co_return;
    }
    std::optional<RunnerGrants> grants;
    try {
        co_await runner.saveGrant(SharingTexts::grantBody(account, grant, who, share, budgetDollars));
        // The list is read back from the runner instead of being patched here. If this second
        // request fails, the grant is saved but the page keeps the older list and shows the
        // problem.
        grants = co_await runner.grants();
    } catch (const std::exception &error) {
        fail(error);
        co_return;
    }
    if (!self || !self->m_loader.isCurrent(tag))
        co_return;
    self->m_grants = std::move(grants);
    self->setProblem(std::nullopt);
}

void SharingModel::stop(const std::optional<QString> &job)
{
    if (!m_mac)
        return;
    const std::optional<Runner> runner = m_loader.runnerFor(m_tag);
    if (!runner)
        return;
    // Stopping does not set busy, so it works while a switch or a grant is under way.
    runDetached(stopping(this, *runner, m_tag, job), Logger::runner(), QStringLiteral("stopping a guest job failed: "));
}

QCoro::Task<> SharingModel::stopping(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag,
                                     std::optional<QString> job)
{
    try {
        co_await runner.stopGuestJob(std::move(job));
    } catch (const std::exception &error) {
        if (self && self->m_loader.isCurrent(tag))
            self->setProblem(problemSentence(error));
        co_return;
    }
    // The answer carries no new list, so a reload fetches it without waiting for the timer.
    if (self && self->m_loader.isCurrent(tag))
        self->m_loader.reload(); // the stopped jobs leave the list
}

} // namespace talvo

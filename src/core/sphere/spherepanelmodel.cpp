/*
 * Turns a shared workspace model into what the sidebar panel shows, and keeps re-reading it while
 * the panel is active. Activation, the timer, a switch of runner and a membership read elsewhere
 * all lead to refreshNow(), which lets one refresh run at a time unless a switch has dropped the
 * earlier one. Its outcome sets the loaded, known and ended flags that decide what is shown and
 * whether reading goes on. Derived values are computed at each call, and changed() announces that
 * they may differ. Actions hold the model themselves, so they can outlast the panel.
 */
#include "core/sphere/spherepanelmodel.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/sleep.h"
#include "core/sphere/spherestanding.h"

#include <QCoroTask>

#include <algorithm>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

SpherePanelModel::SpherePanelModel(Parts parts, QObject *parent)
    : QObject(parent)
    , m_sphere(parts.sphere ? std::move(parts.sphere) : std::make_shared<SphereModel>(parts.runner))
    , m_left(std::move(parts.left))
    , m_sleep(parts.sleep ? std::move(parts.sleep) : Sleep(&sleepFor))
    , m_refresh(parts.refresh ? std::move(parts.refresh)
                              : Refresh([](std::shared_ptr<SphereModel> sphere) { return sphere->refresh(); }))
{
    // Single shot, because runRefresh() starts it again once a read is done: the interval counts
    // from the end of one read, so slow reads do not pile up.
    m_timer.setSingleShot(true);
    m_timer.setInterval(parts.interval);
    connect(&m_timer, &QTimer::timeout, this, &SpherePanelModel::refreshNow);
    // One refresh can emit several of these, so changed() may come more than once for a single
    // read.
    for (const auto change :
         {&SphereModel::membershipChanged, &SphereModel::nameChanged, &SphereModel::adminChanged,
          &SphereModel::invitationsChanged, &SphereModel::membersChanged, &SphereModel::problemChanged,
          &SphereModel::busyChanged, &SphereModel::goneChanged, &SphereModel::describedChanged})
        connect(m_sphere.get(), change, this, &SpherePanelModel::tell);
    connect(&SphereStanding::shared(), &SphereStanding::runnerSwitched, this, &SpherePanelModel::runnerSwitched);
    // Another model read a membership that this panel doesn't show (the rail's read once the
    // runner switched to answers, a join elsewhere): the panel reads it too.
    connect(&SphereStanding::shared(), &SphereStanding::changed, this, [this] {
        // Equal ids ask for nothing, so a change this panel already shows costs no read. A
        // standing that names no joined workspace is passed over too.
        const std::optional<QString> &joined = SphereStanding::shared().joined();
        if (joined && *joined != m_sphere->joinedSphere())
            refreshNow();
    });
}

SpherePanelModel::~SpherePanelModel()
{
    // A refresh under way is not stopped here: it holds its own reference to the model and finds
    // its pointer to the panel null when it resumes.
    m_timer.stop();
    m_cancel.cancel();
}

void SpherePanelModel::tell() { Q_EMIT changed(); }

// ---- Derived ----

QString SpherePanelModel::name() const
{
    if (m_sphere->name())
        return *m_sphere->name();
    // An empty id counts as no id, so the generic word below stands in for it.
    if (m_sphere->membership() && m_sphere->membership()->sphere && !m_sphere->membership()->sphere->isEmpty())
        return *m_sphere->membership()->sphere;
    return tr("Talvosphere");
}

QString SpherePanelModel::countText() const
{
    // members() leaves out this Talvo, hence the one added: an empty list gives "1 member", two
    // entries give "3 members".
    const qsizetype count = m_sphere->members().size() + 1;
    return count == 1 ? tr("1 member") : tr("%1 members").arg(count);
}

SpherePanelModel::Body SpherePanelModel::body() const
{
    // The order of these tests matters: folding hides even the placeholder, and an empty member
    // list means "just you" only once a read has succeeded.
    if (m_folded)
        return Body::folded;
    if (!m_loaded)
        return Body::bones;
    // A later failure leaves m_known set, so the members read before stay on show; only a switch
    // of runner clears it.
    if (!m_known)
        return Body::unknown;
    return m_sphere->members().isEmpty() ? Body::justYou : Body::members;
}

bool SpherePanelModel::canInvite() const { return m_sphere->isJoined() && m_sphere->described() && !m_sphere->gone(); }

bool SpherePanelModel::showsInvited() const { return invitedCount() > 0; }

int SpherePanelModel::invitedCount() const
{
    // Invitations not read and a workspace that is gone both count as zero, which also hides the
    // section.
    return m_sphere->invitations() && !m_sphere->gone() ? int(m_sphere->invitations()->size()) : 0;
}

QList<SpherePanelModel::MenuItem> SpherePanelModel::menuItems() const
{
    using Kind = MenuItem::Kind;
    QList<MenuItem> items{{Kind::label, name()}};
    if (const std::optional<QString> label = m_sphere->serverLabel())
        items.append({Kind::label, *label});
    items.append({Kind::divider, {}});
    items.append({Kind::settings, tr("Settings")});
    // An admin hands the workspace over or deletes it on the settings page instead, unless it
    // is gone: then everyone is offered the way out here.
    if (m_sphere->isJoined() && m_sphere->gone()) {
        items.append({Kind::divider, {}});
        items.append({Kind::leave, tr("Remove %1 from this computer").arg(name())});
    } else if (m_sphere->isJoined() && !m_sphere->awaitsRole() && !m_sphere->admin()) {
        // Tested with awaitsRole() rather than described(), so a member whose workspace server
        // cannot be asked still gets a way out.
        items.append({Kind::divider, {}});
        items.append({Kind::leave, tr("Leave %1").arg(name())});
    }
    return items;
}

QString SpherePanelModel::leaveTitle() const
{
    return m_sphere->gone() ? tr("Remove %1 from this computer?").arg(name()) : tr("Leave %1?").arg(name());
}

QString SpherePanelModel::leaveMessage() const
{
    if (m_sphere->gone())
        return SphereModel::goneMessage(name());
    return tr("You\u2019ll lose access to %1 and everything its Talvos share. To come back, someone has to invite you "
              "again.")
        .arg(name());
}

QString SpherePanelModel::leaveButton() const { return m_sphere->gone() ? tr("Remove") : tr("Leave"); }

std::optional<QString> SpherePanelModel::shownProblem() const
{
    if (m_folded)
        return std::nullopt;
    if (m_sphere->isJoined() && m_sphere->gone())
        return SphereModel::goneAbout(name());
    return m_sphere->problem();
}

bool SpherePanelModel::isSent(const std::optional<QString> &email) const
{
    // Without the first two tests, an invitation with no address would match an unset mark and
    // show as sent.
    return email && m_sentTo && *email == *m_sentTo;
}

// ---- View state ----

void SpherePanelModel::setInviting(bool inviting)
{
    if (m_inviting == inviting)
        return;
    m_inviting = inviting;
    tell();
}

void SpherePanelModel::setFolded(bool folded)
{
    if (m_folded == folded)
        return;
    m_folded = folded;
    tell();
}

void SpherePanelModel::setInvitedFolded(bool folded)
{
    if (m_invitedFolded == folded)
        return;
    m_invitedFolded = folded;
    tell();
}

void SpherePanelModel::setSentTo(const std::optional<QString> &email)
{
    if (m_sentTo == email)
        return;
    m_sentTo = email;
    tell();
}

// ---- The refresh ----

void SpherePanelModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // A refresh already under way runs on, but finds the panel inactive at its end and leaves the
    // timer off.
    if (!active) {
        m_timer.stop();
        return;
    }
    refreshNow();
}

void SpherePanelModel::runnerSwitched()
{
    // Whatever was read came through the runner before, the read under way too: the panel
    // starts over with a read of its own.
    ++m_run;
    // The dropped refresh returns without clearing this flag, so refreshNow() below would refuse
    // to start if it stayed set.
    m_refreshing = false;
    m_loaded = false;
    m_known = false;
    m_refreshProblem.reset();
    m_timer.stop();
    tell();
    refreshNow();
}

void SpherePanelModel::refreshNow()
{
    if (!m_active || m_refreshing || m_ended)
        return;
    // Set before the call, since the coroutine starts running at once and may already clear the
    // flag before it returns.
    m_refreshing = true;
    runDetached(runRefresh(QPointer<SpherePanelModel>(this), m_sphere, m_refresh, m_run), Logger::runner(),
                u"refreshing the workspace panel failed: "_s);
}

QCoro::Task<> SpherePanelModel::runRefresh(QPointer<SpherePanelModel> self, std::shared_ptr<SphereModel> sphere,
                                           Refresh refresh, quint64 run)
{
    std::optional<QString> failure;
    try {
        co_await refresh(sphere);
    } catch (const Cancelled &) {
        // A cancelled read says nothing about the workspace, so it leaves the loaded and known
        // flags and the problem as they were.
        if (self && self->m_run == run)
            self->m_refreshing = false;
        co_return;
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    // The panel may have gone, or a switch of runner may have raised m_run, during the wait; the
    // flags then belong to nobody or to a newer read.
    if (!self || self->m_run != run)
        co_return;
    // The flags are set before setProblem(), whose signal reaches tell() and lets a view read
    // body() straight away.
    self->m_refreshing = false;
    self->m_loaded = true;
    if (failure) {
        self->m_refreshProblem = failure;
        sphere->setProblem(failure);
    } else {
        self->m_known = true;
        // Only the refresh's own sentence goes: an action's stays until the next action.
        if (self->m_refreshProblem && sphere->problem() == self->m_refreshProblem)
            sphere->setProblem(std::nullopt);
        self->m_refreshProblem.reset();
    }
    // Looked at after a failed read too, as the membership may have been read before the failure.
    // No membership at all does not end the panel.
    if (sphere->membership() && sphere->membership()->state != "joined"_L1) {
        // Removed, or gone elsewhere: the panel takes itself away and asks nothing more.
        self->m_ended = true;
        self->tell();
        // A copy: the call may end the panel, and this model with it.
        if (const std::function<void()> left = self->m_left)
            left();
        co_return;
    }
    self->tell();
    // Started after failures as well, so a panel showing a problem tries again after the interval.
    if (self->m_active)
        self->m_timer.start();
}

// ---- Actions ----

bool SpherePanelModel::perform(SphereModel::Operation operation)
{
    // An action's outcome replaces whatever a refresh said.
    m_refreshProblem.reset();
    return m_sphere->perform(std::move(operation));
}

std::optional<SphereInvitation> SpherePanelModel::invitation(const QString &id) const
{
    if (!m_sphere->invitations())
        return std::nullopt;
    const QList<SphereInvitation> &list = *m_sphere->invitations();
    const auto found = std::find_if(list.cbegin(), list.cend(),
                                    [&](const SphereInvitation &invitation) { return invitation.id == id; });
    // Returned as a copy, because a refresh may replace the list while an action on the invitation
    // is still waiting.
    return found == list.cend() ? std::nullopt : std::optional<SphereInvitation>(*found);
}

void SpherePanelModel::startLeave()
{
    // Asking the menu keeps the rule for who may leave in one place.
    const QList<MenuItem> items = menuItems();
    const bool offered = std::any_of(items.cbegin(), items.cend(),
                                     [](const MenuItem &item) { return item.kind == MenuItem::Kind::leave; });
    if (m_leaving || !offered)
        return;
    m_leaving = true;
    m_leavingGone = m_sphere->gone(); // what the question the user answers says
    tell();
}

void SpherePanelModel::endLeave(bool confirmed)
{
    if (!m_leaving)
        return;
    // Cleared before the answer is looked at, so a second answer to the same question stops at the
    // test above.
    m_leaving = false;
    tell();
    if (!confirmed)
        return;
    // The model and the callback are captured on their own, and the panel only through a QPointer.
    // If leaving throws, the lines after it are skipped and perform() shows the sentence.
    perform([self = QPointer<SpherePanelModel>(this), sphere = m_sphere, left = m_left,
             gone = m_leavingGone]() -> QCoro::Task<> {
        if (gone)
            co_await sphere->leaveGone();
        else
            co_await sphere->leave();
        // Out of it: the panel asks nothing more, as when a refresh finds it out.
        if (self)
            self->m_ended = true;
        if (left)
            left();
    });
}

void SpherePanelModel::cancelInvitation(const QString &id)
{
    if (const std::optional<SphereInvitation> found = invitation(id))
        perform([sphere = m_sphere, found = *found]() -> QCoro::Task<> { co_await sphere->cancelInvitation(found); });
}

void SpherePanelModel::resend(const QString &id)
{
    const std::optional<SphereInvitation> found = invitation(id);
    // An invitation without an address, such as a team link, has nobody to be mailed to again.
    if (!found || !found->email)
        return;
    QPointer<SpherePanelModel> self(this);
    perform([self, sphere = m_sphere, found = *found, sleep = m_sleep, cancel = m_cancel]() -> QCoro::Task<> {
        // A failure here throws past the mark, so "Sent" shows only after the new invitation went
        // out.
        co_await sphere->reinvite(found);
        if (!self)
            co_return;
        self->setSentTo(found.email);
        // The mark waits apart from the action, so that the next row can be sent again
        // meanwhile; that one's address then replaces this one's.
        runDetached(runSentWait(self, sleep, found.email, cancel), Logger::runner(),
                    u"the workspace panel's sent mark failed: "_s);
    });
}

QCoro::Task<> SpherePanelModel::runSentWait(QPointer<SpherePanelModel> self, Sleep sleep, std::optional<QString> email,
                                            CancellationToken cancel)
{
    co_await sleep(sentFor, cancel);
    // Clears only its own address: with A sent at 0 s and B at 1 s, A's wait ends at 2 s, finds B
    // and leaves it, and B's wait clears it at 3 s.
    if (self && self->m_sentTo == email)
        self->setSentTo(std::nullopt);
}

} // namespace talvo

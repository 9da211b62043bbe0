/*
 * Holds what the main window shows and tells its views when that changes. A setter compares and
 * assigns one field, while operations such as open and openSettings change several and gather
 * their bits; both end in tell, which sends the signals after the assignments. The start of new
 * work, the seen ids and the archive policy are also read from or written to the settings. Task
 * actions run detached through attempt, and a failure comes back as the task problem. Confirmation
 * texts are worked out from the job alone.
 */
#include "core/app/chatstate.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"

#include <QCoreApplication>

namespace talvo {

namespace {

// Says whether the field really changed, which decides if its signal is sent. The value is moved
// in, so callers read the field afterwards, not what they passed.
template<typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

QString key(const char *name) { return QString::fromLatin1(name); }

// A free function with its parameters by value: the action and whatever it captured live in this
// coroutine's frame until the await ends, and the state is held weakly because the window may go
// first.
QCoro::Task<> attempted(QPointer<ChatState> state, std::function<QCoro::Task<>()> action)
{
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    // Nothing is cleared on success, and a failure without a living state is dropped.
    if (state && failure)
        state->setTaskProblem(failure);
}

} // namespace

ChatState::ChatState(Settings &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const QVariant since = defaults.value(key(sinceKey));
    // Without a usable stored time, as on a first start, the present moment is stored, so later
    // starts read the same one back.
    if (since.typeId() == QMetaType::QDateTime && since.toDateTime().isValid()) {
        m_since = since.toDateTime().toUTC();
    } else {
        m_since = QDateTime::currentDateTimeUtc();
        defaults.setValue(key(sinceKey), m_since);
    }
    // Ids of this computer's own rows are of an older kind: they go, without a write.
    const QStringList seen = defaults.value(key(seenKey)).toStringList();
    for (const QString &id : seen) {
        if (!id.startsWith(u"mac/"))
            m_seen.insert(id);
    }
    // A missing or unknown stored policy falls back to three days.
    m_archiveAfter = archiveAfterFromRaw(defaults.stringValue(key(archiveAfterKey))).value_or(ArchiveAfter::threeDays);
}

// Sends one signal for each bit set, in this fixed order and not in the order of the changes.
// Callers finish all their assignments first, so a slot that reads another field finds its new
// value. open without a job, from a hidden window on the home section, passes 1 + 2 + 16 + 8192 =
// 8211: trail, composer focus, visible, section.
void ChatState::tell(quint32 fields)
{
    if (fields & trailField)
        Q_EMIT trailChanged();
    if (fields & composerFocusField)
        Q_EMIT composerFocusRequestChanged();
    if (fields & homeFocusField)
        Q_EMIT homeFocusRequestChanged();
    if (fields & chromeField)
        Q_EMIT chromeChanged();
    if (fields & visibleField)
        Q_EMIT visibleChanged();
    if (fields & seenField)
        Q_EMIT seenChanged();
    if (fields & archiveAfterField)
        Q_EMIT archiveAfterChanged();
    if (fields & renamingField)
        Q_EMIT renamingChanged();
    if (fields & deletingField)
        Q_EMIT deletingChanged();
    if (fields & deletingConversationField)
        Q_EMIT deletingConversationChanged();
    if (fields & taskProblemField)
        Q_EMIT taskProblemChanged();
    if (fields & foldedField)
        Q_EMIT foldedChanged();
    if (fields & moreField)
        Q_EMIT moreChanged();
    if (fields & sectionField)
        Q_EMIT sectionChanged();
    if (fields & sphereChangedField)
        Q_EMIT sphereChangedChanged();
    if (fields & spotlightField)
        Q_EMIT spotlightChanged();
}

void ChatState::setTrail(WindowTrail trail)
{
    // No comparison here: setting an equal trail is announced too.
    m_trail = std::move(trail);
    tell(trailField);
}

void ChatState::setComposerFocusRequest(qint64 request)
{
    if (assign(m_composerFocusRequest, request))
        tell(composerFocusField);
}

void ChatState::setHomeFocusRequest(qint64 request)
{
    if (assign(m_homeFocusRequest, request))
        tell(homeFocusField);
}

void ChatState::setChrome(WindowChrome chrome)
{
    if (assign(m_chrome, chrome))
        tell(chromeField);
}

void ChatState::setVisible(bool visible)
{
    if (assign(m_visible, visible))
        tell(visibleField);
}

void ChatState::storeSeen()
{
    // A set: the order it is written in means nothing.
    m_defaults.setValue(key(seenKey), QStringList(m_seen.cbegin(), m_seen.cend()));
}

void ChatState::setSeen(QSet<QString> seen)
{
    const bool changed = assign(m_seen, std::move(seen));
    // Stored before the signal, so a slot that reads the settings finds the new set there. The
    // argument was moved away, hence storeSeen writes from the member.
    storeSeen();
    if (changed)
        tell(seenField);
}

void ChatState::setArchiveAfter(ArchiveAfter after)
{
    const bool changed = assign(m_archiveAfter, after);
    // Written before the signal goes out, as with the seen ids.
    m_defaults.setValue(key(archiveAfterKey), rawValue(after));
    if (changed)
        tell(archiveAfterField);
}

void ChatState::setRenaming(std::optional<Renaming> renaming)
{
    if (assign(m_renaming, std::move(renaming)))
        tell(renamingField);
}

void ChatState::setDeleting(std::optional<SidebarSections::JobRow> row)
{
    if (assign(m_deleting, std::move(row)))
        tell(deletingField);
}

void ChatState::setDeletingConversation(std::optional<RunnerConversation> conversation)
{
    if (assign(m_deletingConversation, std::move(conversation)))
        tell(deletingConversationField);
}

void ChatState::setTaskProblem(std::optional<QString> problem)
{
    // A sentence equal to the one standing sends no signal.
    if (assign(m_taskProblem, std::move(problem)))
        tell(taskProblemField);
}

void ChatState::setFolded(QSet<QString> folded)
{
    if (assign(m_folded, std::move(folded)))
        tell(foldedField);
}

void ChatState::setMore(QSet<QString> more)
{
    if (assign(m_more, std::move(more)))
        tell(moreField);
}

void ChatState::setSection(PanelSection section)
{
    if (assign(m_section, section))
        tell(sectionField);
}

void ChatState::setSphereChanged(qint64 changes)
{
    if (assign(m_sphereChanged, changes))
        tell(sphereChangedField);
}

void ChatState::setSpotlight(std::optional<SettingsSpotlight> spotlight)
{
    if (assign(m_spotlight, spotlight))
        tell(spotlightField);
}

// Replaces the whole trail with a single step, so going back from there leads home. A job leaves
// the sidebar's section as it is; the conversation switches it to conversations.
void ChatState::open(const std::optional<QString> &job)
{
    quint32 fields = trailField;
    if (assign(m_visible, true))
        fields |= visibleField;
    if (job) {
        m_trail = WindowTrail{{WindowStep::job(*job)}};
    } else {
        m_trail = WindowTrail{{WindowStep::talk()}};
        if (assign(m_section, PanelSection::conversations))
            fields |= sectionField;
        // Counted up instead of set, so asking again while the conversation already shows is still
        // a change the composer can notice.
        ++m_composerFocusRequest;
        fields |= composerFocusField;
    }
    tell(fields);
}

void ChatState::goHome()
{
    // The empty trail stands for the home page.
    m_trail = {};
    ++m_homeFocusRequest;
    tell(trailField | homeFocusField);
}

void ChatState::go(const WindowStep &step)
{
    m_trail.go(step);
    tell(trailField);
}

void ChatState::back()
{
    // The index of the step before the shown one: 1 for a trail of three steps, and -1 for a
    // single step, which leads home.
    m_trail.keep(m_trail.steps.size() - 2);
    tell(trailField);
}

void ChatState::clearSpotlight(SettingsSpotlight spotlight)
{
    // With no spotlight set the comparison is false, so nothing is sent.
    if (m_spotlight == spotlight)
        setSpotlight(std::nullopt);
}

void ChatState::openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight)
{
    quint32 fields = trailField;
    if (assign(m_section, PanelSection::settings))
        fields |= sectionField;
    // Replaced even when none is given, so opening settings plainly ends an earlier highlight.
    if (assign(m_spotlight, spotlight))
        fields |= spotlightField;
    const std::optional<WindowStep> last = m_trail.last();
    // A named page replaces the trail. Without one, a settings page already shown stays, and any
    // other page gives way to General. The trail is announced in each case.
    if (page)
        m_trail = WindowTrail{{WindowStep::settings(*page)}};
    else if (!last || last->kind != WindowStep::Kind::settings)
        m_trail = WindowTrail{{WindowStep::settings(SettingsPage::general)}};
    tell(fields);
}

void ChatState::attempt(std::function<QCoro::Task<>()> action)
{
    // The weak pointer lets the action finish after this object is gone. Its exceptions derived
    // from std::exception become the alert's sentence inside attempted; runDetached gets the log
    // and prefix for what gets past that.
    runDetached(attempted(QPointer<ChatState>(this), std::move(action)), Logger::jobs(),
                QStringLiteral("A task action failed: "));
}

void ChatState::commitRename(const Job &job, const std::optional<QString> &name,
                             std::function<QCoro::Task<>(QString id, QString title)> rename)
{
    // The field closes first, so a cancelled or unchanged name ends the rename too.
    setRenaming(std::nullopt);
    if (!name)
        return;
    const QString trimmed = name->trimmed();
    // "  Fix login " for a job shown as "Fix login" trims to the same title and sends nothing. An
    // empty rename function is also caught here, before it could be called.
    if (trimmed.isEmpty() || trimmed == displayTitle(job) || !rename)
        return;
    // The id and name are copied into the action, so the job needn't outlive this call.
    attempt([rename = std::move(rename), id = job.id, trimmed]() { return rename(id, trimmed); });
}

std::optional<QString> ChatState::deleteTaskBlocker(const Job &job)
{
    // Checked before the publishing state, so a running task is told to stop first even when its
    // pull request is open as well.
    if (job.status == Job::Status::queued || job.status == Job::Status::running)
        return tr("It's still running: stop it first.");
    if (!job.published)
        return std::nullopt;
    // A published task without a known pull request state is taken as open, which blocks the
    // delete. Only merged or closed lets it through.
    const auto state = job.pullRequest ? job.pullRequest->state : PullRequestStatus::State::open;
    if (state == PullRequestStatus::State::merged || state == PullRequestStatus::State::closed)
        return std::nullopt;
    return tr("Its pull request is open: merge or close it first, or archive the task.");
}

QString ChatState::deleteTaskConsequences(const Job &job)
{
    QString sentence = tr("Its worktree and its local talvo/ branch go for good, unless another task uses the "
                          "branch. What's on GitHub stays: its pushed branch and pull request.");
    // With 5 commits and 3 pushed, 2 are named as lost. Missing counts are taken as 0, and a
    // difference of 0 or less adds no sentence.
    const qint64 unpublished = job.commits.value_or(0) - job.pushed.value_or(0);
    if (unpublished == 1)
        sentence += tr(" 1 commit that isn't published is lost.");
    else if (unpublished >= 2)
        sentence += tr(" %1 commits that aren't published are lost.").arg(unpublished);
    return sentence;
}

QString ChatState::deleteTaskAlertTitle(const Job &job)
{
    // Title and message both ask deleteTaskBlocker, so for the same job they agree on whether it
    // can go.
    return deleteTaskBlocker(job) ? tr("“%1” can't be deleted yet").arg(displayTitle(job))
                                  : tr("Delete “%1”?").arg(displayTitle(job));
}

QString ChatState::deleteTaskAlertMessage(const Job &job)
{
    return deleteTaskBlocker(job).value_or(deleteTaskConsequences(job));
}

QString ChatState::deleteConversationAlertTitle(const RunnerConversation &conversation)
{
    return tr("Delete “%1”?").arg(conversation.title);
}

QString ChatState::deleteConversationAlertMessage()
{
    return tr("Its messages go for good. The tasks it started stay, each on its own page.");
}

QString ChatState::taskProblemAlertTitle() { return tr("That didn't go through"); }

void ChatState::deleteTask(const Job *current, std::function<QCoro::Task<>(QString id)> remove)
{
    if (!current)
        return;
    // The job may have started running or been published since the confirmation opened. A blocked
    // one sets the alert, and remove isn't called.
    if (const std::optional<QString> blocker = deleteTaskBlocker(*current)) {
        setTaskProblem(*blocker);
        return;
    }
    // Takes the id along instead of the pointer, which is not needed after this call returns.
    attempt([remove = std::move(remove), id = current->id]() { return remove(id); });
}

bool OpenSettingsPage::operator()(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight) const
{
    // The caller learns from the result whether a settings page was opened at all.
    if (!state)
        return false;
    state->openSettings(page, spotlight);
    return true;
}

void OpenSettingsPage::clearSpotlight(SettingsSpotlight spotlight) const
{
    if (state)
        state->clearSpotlight(spotlight);
}

} // namespace talvo

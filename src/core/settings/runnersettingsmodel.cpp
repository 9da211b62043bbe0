/*
 * Joins the stored choices, the feed store's runner state, this computer's device state and the
 * runner source into one model that reports every change through changed(). Choices are not
 * cached: setters write to Settings, getters read them back, and the Settings signal brings the
 * news. Requests to the runner run as detached coroutines that carry a QPointer and a ticket or
 * tag from m_loader, and check both after the wait before they touch the model.
 */
#include "core/settings/runnersettingsmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/keyringpresence.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/remote/macdevice.h"

#include <algorithm>

namespace talvo {

namespace {

// The choices are stored under these strings, so renaming one leaves its earlier value unread. A
// new key also has to join the list in the Settings::changed handler below, or its change goes
// unreported.
const QString everythingKey = QStringLiteral("showEverything");
const QString urlKey = QStringLiteral("runnerURL");
const QString onThisMacKey = QStringLiteral("runnerOnThisMac");
const QString mergeChecksKey = QStringLiteral("runMergeChecks");
const QString appleChecksKey = QStringLiteral("runAppleChecks");

} // namespace

// m_loader is built from m_parts, so m_parts has to stay declared first. Parts holds references
// and a raw device pointer, whose targets must outlive the model.
RunnerSettingsModel::RunnerSettingsModel(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_loader(m_parts.source, &m_parts.store)
{
    // askKeyring() calls this without looking, and calling an empty std::function throws.
    if (!m_parts.keyringAnswers)
        m_parts.keyringAnswers = [] { return keyringAnswers(); };
    m_loader.setExtraKey(connectionKey());
    connect(&m_parts.store, &FeedStore::runnerChanged, this, [this] {
        m_loader.setExtraKey(connectionKey());
        Q_EMIT changed();
    });
    connect(&m_parts.store, &FeedStore::settingsChanged, this, &RunnerSettingsModel::changed);
    connect(&m_parts.settings, &Settings::changed, this, [this](const QString &key) {
        if (key == everythingKey || key == urlKey || key == onThisMacKey || key == mergeChecksKey
            || key == appleChecksKey)
            Q_EMIT changed();
    });
    if (m_parts.device)
        connect(m_parts.device, &MacDevice::stateChanged, this, &RunnerSettingsModel::changed);
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        // Another runner's watches, and removals sent to it, are nothing to this one.
        m_watches.clear();
        // An id left here would make removeWatch() ignore the same id for the next runner.
        m_removing.clear();
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        // A load that comes before the connection is live is dropped here. The connection is part
        // of the loader's key, so going live brings another one.
        if (!everything() || !m_parts.store.state().runner.connection.isLive())
            return;
        if (const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag))
            runDetached(loadWatches(this, *runner, ticket), Logger::runner(),
                        QStringLiteral("loading the paired watches failed: "));
    });
}

// Tells the loader when the connection has changed: state number 2 with the problem "timed out"
// gives "2:timed out", so a new problem within the same state also counts as a change.
QString RunnerSettingsModel::connectionKey() const
{
    const RunnerConnection &connection = m_parts.store.state().runner.connection;
    return QString::number(int(connection.state)) + QLatin1Char(':') + connection.problem;
}

bool RunnerSettingsModel::everything() const { return m_parts.settings.boolValue(everythingKey); }

QString RunnerSettingsModel::runnerURL() const { return m_parts.settings.stringValue(urlKey); }

bool RunnerSettingsModel::onThisMac() const
{
    // Reads the raw variant because a choice never stored must count as on, which a plain false
    // could not be told apart from.
    const QVariant stored = m_parts.settings.value(onThisMacKey);
    return !stored.isValid() || stored.toBool();
}

bool RunnerSettingsModel::setOnThisMac(bool on)
{
    // With nothing stored, turning it on returns false and writes nothing, as unset already reads
    // as on.
    if (onThisMac() == on)
        return false;
    m_parts.settings.setValue(onThisMacKey, on);
    return true;
}

RunnerTexts::AddressCheck RunnerSettingsModel::commitURL(const QString &typed)
{
    RunnerTexts::AddressCheck check = RunnerTexts::checkAddress(typed);
    // Emptied typing still has a value here, the empty string, and clears the stored address. Only
    // refused typing has none, and then the old address stays.
    if (check.stored)
        m_parts.settings.setValue(urlKey, *check.stored);
    return check;
}

RunnerTexts::StatusValue RunnerSettingsModel::status() const
{
    const FeedState::RunnerArea &runner = m_parts.store.state().runner;
    return RunnerTexts::statusValue(m_parts.source.runner().has_value(), runner.local, runner.connection);
}

const std::optional<RunnerStatus::Cleanup> &RunnerSettingsModel::cleanup() const
{
    // This refers into the store's own state, so a caller that keeps it across an update needs a
    // copy.
    return m_parts.store.state().settings.cleanup;
}

bool RunnerSettingsModel::showsRoutines() const
{
    return everything() || !m_parts.store.state().settings.routines.isEmpty();
}

bool RunnerSettingsModel::showsChecks() const
{
    // Once a check is on, its switch stays within reach to turn it off.
    return m_parts.checksCapable && (everything() || mergeChecks() || appleChecks());
}

bool RunnerSettingsModel::mergeChecks() const { return m_parts.settings.boolValue(mergeChecksKey); }

bool RunnerSettingsModel::appleChecks() const { return m_parts.settings.boolValue(appleChecksKey); }

void RunnerSettingsModel::setMergeChecks(bool on) { m_parts.settings.setValue(mergeChecksKey, on); }

void RunnerSettingsModel::setAppleChecks(bool on) { m_parts.settings.setValue(appleChecksKey, on); }

// The keyring is asked anew each time the page shows, so one that started or stopped since is
// noticed.
void RunnerSettingsModel::setShown(bool shown)
{
    m_loader.setShown(shown);
    if (shown)
        runDetached(askKeyring(this), Logger::runner(), QStringLiteral("asking for the keyring failed: "));
}

QCoro::Task<> RunnerSettingsModel::askKeyring(QPointer<RunnerSettingsModel> self)
{
    const bool answers = co_await self->m_parts.keyringAnswers();
    // The model may be gone after the wait, so self is checked before m_keyring is read.
    if (!self || self->m_keyring == answers)
        co_return;
    self->m_keyring = answers;
    Q_EMIT self->changed();
}

QCoro::Task<> RunnerSettingsModel::loadWatches(QPointer<RunnerSettingsModel> self, Runner runner,
                                               KeyedLoader::Ticket ticket)
{
    QList<PairedWatch> watches;
    try {
        watches = co_await runner.watches();
    } catch (const std::exception &error) {
        // A runner without watches, or one that failed to list them, has none to show.
        Logger::runner().log(u"notice", QStringLiteral("listing the paired watches failed: ") + problemSentence(error));
    }
    // The failure above falls through to here with an empty list, so a failed load that still
    // lands replaces the watches shown before.
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    self->m_watches = std::move(watches);
    Q_EMIT self->changed();
}

void RunnerSettingsModel::removeWatch(const QString &id)
{
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner || m_removing.contains(id))
        return;
    // Marked before the request starts, so the row shows as waiting and a second call for the same
    // id returns above.
    m_removing.insert(id);
    Q_EMIT changed();
    runDetached(removing(this, *runner, id, m_loader.current()), Logger::runner(),
                QStringLiteral("removing a paired watch failed: "));
}

QCoro::Task<> RunnerSettingsModel::removing(QPointer<RunnerSettingsModel> self, Runner runner, QString id,
                                            KeyedLoader::Tag tag)
{
    std::optional<QString> problem;
    try {
        co_await runner.removeWatch(id);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    const KeyedLoader::Tag now = self->m_loader.current();
    // The tag was taken when the removal was sent. If it differs now, the cleared handler has
    // already emptied both collections, and a late problem would be shown for the wrong runner.
    if (now.base != tag.base || now.changes != tag.changes)
        co_return; // the list it acted on went with its runner
    self->m_removing.remove(id);
    // The row is taken out locally instead of loading the list again. After a failure it stays,
    // which lets the search below find its name.
    if (!problem)
        self->m_watches.removeIf([&id](const PairedWatch &watch) { return watch.id == id; });
    // The group holds one line for all its rows: it names the watch that stayed.
    const auto stayed = std::find_if(self->m_watches.cbegin(), self->m_watches.cend(),
                                     [&id](const PairedWatch &watch) { return watch.id == id; });
    // Passing both texts in one arg() call keeps a "%2" inside a watch's name from being filled
    // in. A watch without a name, or no longer listed, leaves the runner's sentence as it is.
    if (problem && stayed != self->m_watches.cend() && !stayed->name.isEmpty())
        problem = tr("Couldn't remove %1. %2").arg(stayed->name, *problem);
    self->m_watchProblem = problem;
    Q_EMIT self->changed();
}

QString RunnerSettingsModel::publishingKeyValue() const
{
    // Without a device the state counts as unregistered, so a runner and an answering keyring give
    // "Not registered yet".
    const MacDevice::State::Kind kind = m_parts.device ? m_parts.device->state().kind
                                                       : MacDevice::State::Kind::unregistered;
    return RunnerTexts::publishingKeyValue(m_parts.source.runner().has_value(), m_keyring, kind);
}

std::optional<QString> RunnerSettingsModel::retryReason() const
{
    if (!m_parts.device)
        return std::nullopt;
    return RunnerTexts::retryReason(m_parts.source.runner().has_value(), m_parts.device->state());
}

void RunnerSettingsModel::tryAgain()
{
    if (m_parts.registerThisMac)
        m_parts.registerThisMac();
}

} // namespace talvo

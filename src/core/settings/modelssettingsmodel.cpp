/*
 * Works out whether the models page shows pickers, fixed defaults or a waiting line, and keeps the
 * offered choices in step with the runner. The connection's state and problem form the loader's
 * extra key, so a change of either loads again while the page shows. The choices go into
 * `m_sections`, while the current settings are read from the feed store whenever the state is
 * asked for.
 */
#include "core/settings/modelssettingsmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/runner/runnererror.h"

namespace talvo {

ModelsSettingsModel::State ModelsSettingsModel::stateFor(bool servesModels, bool hasOptions, bool hasSettings)
{
    // This goes first, so options left from an earlier answer cannot make the page editable. With
    // models served and options known but no settings yet, the page waits.
    if (!servesModels)
        return State::fixed;
    return hasOptions && hasSettings ? State::editable : State::waiting;
}

ModelsSettingsModel::ModelsSettingsModel(const RunnerSource &source, const FeedStore &store,
                                         AgentModelsModel::Save save, std::function<QString()> placeName,
                                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_placeName(std::move(placeName))
    , m_loader(source, &store)
    , m_sections(store, std::move(save))
{
    // Sets the first key; the page is not shown yet, so this starts no load.
    m_loader.setExtraKey(connectionKey());
    connect(&store, &FeedStore::runnerChanged, this, [this] {
        m_loader.setExtraKey(connectionKey());
        Q_EMIT changed(); // the place may have changed
    });
    connect(&m_sections, &AgentModelsModel::changed, this, &ModelsSettingsModel::changed);
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        // Another runner: its choices are its own, and nothing of the last one's holds.
        m_sections.setOptions(std::nullopt);
        // Assumed until the new runner answers, so the page waits instead of showing fixed
        // defaults.
        m_servesModels = true;
        m_problem.reset();
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        // Nothing is asked of a runner that does not answer; its coming live changes the key and
        // brings another load.
        if (!m_store.state().runner.connection.isLive())
            return;
        if (const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag))
            runDetached(load(this, *runner, ticket), Logger::runner(),
                        QStringLiteral("loading the model choices failed: "));
    });
}

QString ModelsSettingsModel::connectionKey() const
{
    const RunnerConnection &connection = m_store.state().runner.connection;
    // A state numbered 2 with the problem "timed out" gives "2:timed out".
    return QString::number(int(connection.state)) + QLatin1Char(':') + connection.problem;
}

bool ModelsSettingsModel::isLocal() const { return m_store.state().runner.local; }

ModelsSettingsModel::State ModelsSettingsModel::state() const
{
    return stateFor(m_servesModels, m_sections.options().has_value(), m_store.state().settings.models.has_value());
}

QCoro::Task<> ModelsSettingsModel::load(QPointer<ModelsSettingsModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    std::optional<ModelOptions> options;
    std::optional<QString> problem;
    bool serves = true;
    try {
        options = co_await runner.modelOptions();
    } catch (const RunnerError &error) {
        // A 404 means the runner has no model choices, which is a state of the page and not a
        // problem to show.
        serves = error.status() != 404;
        if (serves)
            problem = problemSentence(error);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    self->m_servesModels = serves;
    // Assigned even when empty, so a good answer or a 404 clears the last problem.
    self->m_problem = problem;
    // A failed load leaves the options already held in place.
    if (options)
        self->m_sections.setOptions(std::move(options));
    Q_EMIT self->changed();
}

} // namespace talvo

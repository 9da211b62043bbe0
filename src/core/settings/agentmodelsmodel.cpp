/*
 * Keeps a model and effort selection per agent in step with the feed's settings. Static helpers
 * work on plain values: choices lists what a field may take, value reads it and picked writes it.
 * A pick starts from current(), is encoded to JSON, and the edited agent objects go to m_queue,
 * which calls send to run the save. The queue's saved and failed signals then settle m_problem and
 * m_unsaved. While a save runs the queue's base is left alone, and current() reads the queue's
 * pending record instead of the failed one.
 */
#include "core/settings/agentmodelsmodel.h"

#include "core/feed/feedstore.h"
#include "core/records/coding/json.h"

#include <QPointer>

namespace talvo {

namespace {

QList<AgentModelsModel::Choice> modelChoices(const QList<ModelOptions::Model> &models)
{
    QList<AgentModelsModel::Choice> made;
    for (const ModelOptions::Model &model : models)
        made.append({model.id, model.name});
    return made;
}

QList<AgentModelsModel::Choice> effortChoices(const std::optional<QList<QString>> &efforts)
{
    QList<AgentModelsModel::Choice> made;
    for (const QString &effort : efforts.value_or(QList<QString>()))
        made.append({effort, AgentModelsModel::effortLabel(effort)});
    return made;
}

// Efforts hang on the model that is set. When that model isn't among those offered the result is
// nullopt, which effortChoices turns into an empty list.
std::optional<QList<QString>> codexModelEfforts(const ModelOptions &options, const ModelSettings &settings)
{
    for (const ModelOptions::Model &model : options.codex.models)
        if (model.id == settings.codex.model)
            return model.efforts;
    return std::nullopt;
}

// An empty object stands for "no settings known", so it becomes nullopt instead of a default
// ModelSettings. The constructor gives the queue such an object when the feed has no models.
std::optional<ModelSettings> decoded(const QJsonObject &object)
{
    if (object.isEmpty())
        return std::nullopt;
    ModelSettings settings;
    decodeJson(QJsonValue(object), settings);
    return settings;
}

} // namespace

QString AgentModelsModel::effortLabel(const QString &effort)
{
    if (effort == QLatin1String("xhigh"))
        return tr("Extra high");
    // Splitting at single spaces keeps empty parts, so the join restores doubled spaces; the empty
    // ones are skipped below. "very HIGH" becomes "Very High".
    QStringList words = effort.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QList<AgentModelsModel::Choice> AgentModelsModel::choices(const ModelOptions &options, const ModelSettings &settings,
                                                          Field field)
{
    switch (field) {
    case Field::claudeModel:
        return modelChoices(options.claude.models);
    case Field::claudeEffort:
        return effortChoices(options.claude.efforts);
    case Field::claudeComplexEffort:
        // The fallback applies only when no separate list was sent. A list that is sent but empty
        // counts as an answer and gives no choices.
        return effortChoices(options.claude.complexEfforts ? options.claude.complexEfforts : options.claude.efforts);
    case Field::codexModel:
        return modelChoices(options.codex.models);
    case Field::codexEffort:
    case Field::codexComplexEffort:
        return effortChoices(codexModelEfforts(options, settings));
    case Field::cursorModel: {
        // "auto" is offered even when the options have no cursor part. An "auto" among the listed
        // models is skipped, so it shows once.
        QList<Choice> made{{QStringLiteral("auto"), tr("Auto")}};
        if (options.cursor)
            for (const ModelOptions::Model &model : options.cursor->models)
                if (model.id != QLatin1String("auto"))
                    made.append({model.id, model.name});
        return made;
    }
    }
    return {};
}

QString AgentModelsModel::value(const ModelSettings &settings, Field field)
{
    switch (field) {
    case Field::claudeModel:
        return settings.claude.model;
    case Field::claudeEffort:
        return settings.claude.effort;
    case Field::claudeComplexEffort:
        // Until a complex effort is picked this field mirrors the plain effort, so changing the
        // plain one changes both.
        return settings.claude.complexEffort.value_or(settings.claude.effort);
    case Field::codexModel:
        return settings.codex.model;
    case Field::codexEffort:
        return settings.codex.effort;
    case Field::codexComplexEffort:
        return settings.codex.complexEffort.value_or(settings.codex.effort);
    case Field::cursorModel:
        return settings.cursor ? settings.cursor->model : QStringLiteral("auto");
    }
    return {};
}

// Works on its own copy of the settings, so the caller's stay as they were, and changes just the
// field asked for.
ModelSettings AgentModelsModel::picked(ModelSettings settings, Field field, const QString &value)
{
    switch (field) {
    case Field::claudeModel:
        settings.claude.model = value;
        break;
    case Field::claudeEffort:
        settings.claude.effort = value;
        break;
    case Field::claudeComplexEffort:
        settings.claude.complexEffort = value;
        break;
    case Field::codexModel:
        settings.codex.model = value;
        break;
    case Field::codexEffort:
        settings.codex.effort = value;
        break;
    case Field::codexComplexEffort:
        settings.codex.complexEffort = value;
        break;
    case Field::cursorModel:
        settings.cursor = CursorModelChoice{value};
        break;
    }
    return settings;
}

AgentModelsModel::AgentModelsModel(const FeedStore &store, Save save, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_save(std::move(save))
    , m_queue([this](QJsonObject whole) { return send(this, m_save, std::move(whole)); })
{
    const auto follow = [this] {
        // During a save the base must stay what the queue is saving against; the signal still goes
        // out, since listeners may read the store's change.
        if (!m_queue.isSaving()) {
            const std::optional<ModelSettings> &models = m_store.state().settings.models;
            m_queue.setBase(models ? encodeJson(*models).toObject() : QJsonObject());
        }
        Q_EMIT changed();
    };
    // The store's present settings raise no signal, so the base is filled once by hand.
    follow();
    connect(&store, &FeedStore::settingsChanged, this, follow);
    connect(&m_queue, &SaveQueue::saved, this, [this] {
        m_problem.reset();
        m_unsaved = {};
        Q_EMIT changed();
    });
    connect(&m_queue, &SaveQueue::failed, this, [this, follow](const QString &sentence) {
        m_problem = sentence;
        m_unsaved = m_shown;
        follow();
    });
}

void AgentModelsModel::setOptions(std::optional<ModelOptions> options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    Q_EMIT changed();
}

std::optional<ModelSettings> AgentModelsModel::current() const
{
    try {
        // After a failure the picks that didn't save win over the feed, but once a new save runs
        // the queue's pending record does.
        if (!m_unsaved.isEmpty() && !m_queue.isSaving())
            return decoded(m_unsaved);
        return decoded(m_queue.pending());
    } catch (const std::exception &) {
        // A record that can't be decoded falls back to the feed's own settings, so the exception
        // doesn't reach the callers.
        return m_store.state().settings.models;
    }
}

void AgentModelsModel::pick(Field field, const QString &value)
{
    const std::optional<ModelSettings> now = current();
    if (!now)
        return;
    const QJsonObject whole = encodeJson(picked(*now, field, value)).toObject();
    // Only the agent picked for goes over what the runner holds, with the picks of a failed
    // save that still show.
    const QString agent = field <= Field::claudeComplexEffort ? QStringLiteral("claude")
        : field == Field::cursorModel                         ? QStringLiteral("cursor")
                                                              : QStringLiteral("codex");
    QJsonObject edits{{agent, whole.value(agent)}};
    // With a failed claude pick still showing, a cursor pick sends both objects. Unsaved objects
    // equal to the base are not added.
    for (auto it = m_unsaved.begin(); it != m_unsaved.end(); ++it)
        if (it.value() != m_queue.base().value(it.key()))
            edits.insert(it.key(), whole.value(it.key()));
    // Emptied before change(), because a save failing at once refills it from m_shown through the
    // failed handler.
    m_unsaved = {};
    // The last save's failure gives way to this one's outcome, so that a failure again,
    // even in the same words, is told anew.
    m_problem.reset();
    // Kept before the save starts: a save that fails at once tells so within change().
    m_shown = whole;
    m_queue.change(edits);
    Q_EMIT changed();
}

// Static, with its arguments by value, so the coroutine frame holds what it needs even if the
// model is destroyed during the save.
QCoro::Task<QJsonObject> AgentModelsModel::send(QPointer<AgentModelsModel> self, Save save, QJsonObject whole)
{
    ModelSettings settings;
    decodeJson(QJsonValue(whole), settings);
    co_await save(settings);
    // The model may be gone after the wait, so self is tested first. The store's settings are
    // preferred over what was sent, and the sent record is the fallback.
    if (self && self->m_store.state().settings.models)
        co_return encodeJson(*self->m_store.state().settings.models).toObject();
    co_return whole;
}

} // namespace talvo

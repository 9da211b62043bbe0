#pragma once

// Which model and effort each coding agent uses, for the agent models sections. The runner
// says what it offers; the feed holds what is set. A pick shows at once and is saved through
// the feed one save at a time: picks made meanwhile are folded into the next save, so the
// last pick is what the runner ends with. A failed save shows its sentence and leaves the picks
// in place; the next pick sends them again with it.

#include "core/records/api/modelsettings.h"
#include "core/settings/savequeue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;

class AgentModelsModel : public QObject
{
    Q_OBJECT
public:
    struct Choice
    {
        QString value;
        QString label;
        bool operator==(const Choice &) const = default;
    };
    enum class Field {
        claudeModel,
        claudeEffort,
        claudeComplexEffort,
        codexModel,
        codexEffort,
        codexComplexEffort,
        cursorModel
    };
    using Save = std::function<QCoro::Task<>(ModelSettings settings)>;

    // "xhigh" is "Extra high"; any other effort has each word capitalized.
    static QString effortLabel(const QString &effort);
    // The choices of a field, from the options and the settings shown.
    static QList<Choice> choices(const ModelOptions &options, const ModelSettings &settings, Field field);
    // The value a field shows.
    static QString value(const ModelSettings &settings, Field field);
    // The settings after picking `value` for `field`.
    static ModelSettings picked(ModelSettings settings, Field field, const QString &value);

    AgentModelsModel(const FeedStore &store, Save save, QObject *parent = nullptr);

    const std::optional<ModelOptions> &options() const { return m_options; }
    void setOptions(std::optional<ModelOptions> options);
    // What the sections show: the picks on their way over the feed's settings.
    std::optional<ModelSettings> current() const;
    const std::optional<QString> &problem() const { return m_problem; }
    bool isSaving() const { return m_queue.isSaving(); }

    void pick(Field field, const QString &value);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<QJsonObject> send(QPointer<AgentModelsModel> self, Save save, QJsonObject whole);

    const FeedStore &m_store;
    Save m_save;
    SaveQueue m_queue;
    std::optional<ModelOptions> m_options;
    std::optional<QString> m_problem;
    QJsonObject m_shown; // the record the last pick showed
    QJsonObject m_unsaved; // that record, kept in place after its save failed
};

} // namespace talvo

#pragma once

// The models page: the choices the runner offers, loaded when the page shows and again on
// every change of the connection or of the runner (an answer of a runner left behind is
// dropped), over the feed's current settings. The page shows the pickers once both are
// known, fixed defaults for a runner that offers no model settings, and a waiting line
// otherwise.

#include "core/settings/agentmodelsmodel.h"
#include "core/settings/keyedloader.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;

class ModelsSettingsModel : public QObject
{
    Q_OBJECT
public:
    enum class State { waiting, editable, fixed };
    static State stateFor(bool servesModels, bool hasOptions, bool hasSettings);

    // `placeName` names a runner elsewhere ("build-box").
    ModelsSettingsModel(const RunnerSource &source, const FeedStore &store, AgentModelsModel::Save save,
                        std::function<QString()> placeName, QObject *parent = nullptr);

    KeyedLoader &loader() { return m_loader; }
    AgentModelsModel &sections() { return m_sections; }
    State state() const;
    const std::optional<QString> &problem() const { return m_problem; }
    bool isLocal() const;
    QString placeName() const { return m_placeName(); }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<ModelsSettingsModel> self, Runner runner, KeyedLoader::Ticket ticket);
    QString connectionKey() const;

    const FeedStore &m_store;
    std::function<QString()> m_placeName;
    KeyedLoader m_loader;
    AgentModelsModel m_sections;
    bool m_servesModels = true;
    std::optional<QString> m_problem;
};

} // namespace talvo

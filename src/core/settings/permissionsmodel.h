#pragma once

// The runner's default permission mode and the rules it keeps, for the permissions section.
// The rules are loaded by the section's keyed load; a removal is sent only for a rule of the
// runner followed now, and the rule leaves the list once the runner has confirmed it. The
// mode comes from the feed and goes back through the feed's own save.

#include "core/records/api/runnermode.h"
#include "core/settings/keyedloader.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;

class PermissionsModel : public QObject
{
    Q_OBJECT
public:
    using SetDefault = std::function<QCoro::Task<>(RunnerMode mode)>;

    struct ModeText
    {
        RunnerMode mode;
        QString label;
        QString about;
    };
    // The five modes in the order the select lists them.
    static QList<ModeText> modes();
    // "Denied" or "Allowed", then the repository, joined with " · ".
    static QString summary(const RunnerRule &rule);

    PermissionsModel(const RunnerSource &source, const FeedStore &store, SetDefault setDefault,
                     QObject *parent = nullptr);

    KeyedLoader &loader() { return m_loader; }
    bool hasRunner() const;
    std::optional<RunnerMode> defaultMode() const;
    const std::optional<QList<RunnerRule>> &rules() const { return m_rules; }
    const std::optional<QString> &problem() const { return m_problem; }
    // Whether the runner followed now has said whether it keeps rules: until then nothing is
    // claimed of how it keeps agents safe.
    bool rulesAnswered() const { return m_rulesAnswered; }

    void changeDefault(RunnerMode mode);
    // Sends nothing unless the rules shown are the current runner's.
    void remove(const QString &id);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> loadRules(QPointer<PermissionsModel> self, Runner runner, KeyedLoader::Ticket ticket);
    static QCoro::Task<> removeRule(QPointer<PermissionsModel> self, Runner runner, QString id, KeyedLoader::Tag tag);
    static QCoro::Task<> saveMode(QPointer<PermissionsModel> self, SetDefault setDefault, RunnerMode mode,
                                  KeyedLoader::Tag tag);
    void setProblem(std::optional<QString> problem);

    const FeedStore &m_store;
    SetDefault m_setDefault;
    KeyedLoader m_loader;
    std::optional<QList<RunnerRule>> m_rules;
    KeyedLoader::Tag m_rulesTag;
    std::optional<QString> m_problem;
    bool m_rulesAnswered = false;
};

} // namespace talvo

/*
 * Shows the runner's permission rules and the default mode, and carries out the user's changes to
 * both. The rules come from the loader and keep the tag they were loaded under, which a removal
 * must still match. The default mode is not held here: it is read from the feed store at each call
 * and changed through `m_setDefault`. A successful removal edits the list in place instead of
 * loading it again.
 */
#include "core/settings/permissionsmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/runner/runnererror.h"

#include <QPointer>

namespace talvo {

QList<PermissionsModel::ModeText> PermissionsModel::modes()
{
    return {
        {RunnerMode::ask, tr("Ask"), tr("Asks before it edits a file or runs a command")},
        {RunnerMode::acceptEdits, tr("Accept edits"), tr("Edits files without asking; asks before commands")},
        {RunnerMode::plan, tr("Plan"), tr("Plans first, and works once you approve the plan")},
        {RunnerMode::bypass, tr("Bypass"), tr("Asks nothing")},
        {RunnerMode::sandbox, tr("Sandbox"), tr("Asks only about the network, secrets and reads outside the worktree")},
    };
}

QString PermissionsModel::summary(const RunnerRule &rule)
{
    // Any decision other than "deny" reads as allowed. A denied rule for the repository "site"
    // gives "Denied · site".
    QString line = rule.decision == QLatin1String("deny") ? tr("Denied") : tr("Allowed");
    if (rule.repo)
        line += QStringLiteral(" · ") + *rule.repo;
    return line;
}

PermissionsModel::PermissionsModel(const RunnerSource &source, const FeedStore &store, SetDefault setDefault,
                                   QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_setDefault(std::move(setDefault))
    , m_loader(source, &store)
{
    // The default mode lives in the store, so its changes are passed on as this model's own.
    connect(&store, &FeedStore::settingsChanged, this, &PermissionsModel::changed);
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        m_rules.reset();
        m_problem.reset();
        m_rulesAnswered = false;
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag);
        if (!runner) {
            // Without a runner the rules go, but the problem line stays; the signal is sent only
            // if there were rules to drop.
            if (m_rules) {
                m_rules.reset();
                Q_EMIT changed();
            }
            return;
        }
        runDetached(loadRules(this, *runner, ticket), Logger::runner(), QStringLiteral("loading the rules failed: "));
    });
}

bool PermissionsModel::hasRunner() const { return m_loader.runner().has_value(); }

std::optional<RunnerMode> PermissionsModel::defaultMode() const { return m_store.state().settings.defaultMode; }

void PermissionsModel::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    Q_EMIT changed();
}

QCoro::Task<> PermissionsModel::loadRules(QPointer<PermissionsModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    std::optional<QList<RunnerRule>> rules;
    std::optional<QString> problem;
    bool missing = false;
    try {
        rules = co_await runner.permissionRules();
    } catch (const RunnerError &error) {
        // A 404 is taken as a runner without permission rules: the list is emptied and no problem
        // shows. Any other status is a failure.
        missing = error.status() == 404;
        if (!missing)
            problem = error.sentence();
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    if (rules) {
        self->m_rules = std::move(rules);
        self->m_rulesTag = ticket.tag;
        // Cleared on a reload too, unlike on the memory page; a removal starts no load here, so
        // its message is not wiped by one of its own.
        self->m_problem.reset();
        self->m_rulesAnswered = true;
    } else if (missing) {
        self->m_rules.reset();
        self->m_problem.reset();
        // A 404 counts as an answer, whereas a failure leaves this flag as it was.
        self->m_rulesAnswered = true;
    } else {
        // Rules loaded earlier stay in view beside the problem.
        self->m_problem = problem;
    }
    Q_EMIT self->changed();
}

void PermissionsModel::changeDefault(RunnerMode mode)
{
    if (!m_setDefault)
        return;
    // The setter is not told which runner is meant. The tag of this moment only decides whether
    // the outcome is still shown when it arrives.
    runDetached(saveMode(this, m_setDefault, mode, m_loader.current()), Logger::runner(),
                QStringLiteral("saving the default mode failed: "));
}

QCoro::Task<> PermissionsModel::saveMode(QPointer<PermissionsModel> self, SetDefault setDefault, RunnerMode mode,
                                         KeyedLoader::Tag tag)
{
    std::optional<QString> problem;
    try {
        co_await setDefault(mode);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // Success passes an empty problem, which clears the line. The mode itself is not touched here;
    // it shows once the store has it.
    if (self && self->m_loader.isCurrent(tag))
        self->setProblem(problem);
}

void PermissionsModel::remove(const QString &id)
{
    if (!m_rules)
        return;
    const std::optional<Runner> runner = m_loader.runnerFor(m_rulesTag);
    if (!runner)
        return; // the rules shown are another runner's
    // The last failure gives way to this removal's outcome, told anew even in the same words.
    if (m_problem)
        setProblem(std::nullopt);
    // The runner and the tag are both taken now, so after a switch the deletion still goes to the
    // runner whose rule was pressed, and its outcome is dropped.
    runDetached(removeRule(this, *runner, id, m_rulesTag), Logger::runner(),
                QStringLiteral("removing a rule failed: "));
}

QCoro::Task<> PermissionsModel::removeRule(QPointer<PermissionsModel> self, Runner runner, QString id,
                                           KeyedLoader::Tag tag)
{
    std::optional<QString> problem;
    try {
        co_await runner.deletePermissionRule(id);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || !self->m_loader.isCurrent(tag))
        co_return;
    // The list is checked again because a load may have emptied it while the deletion was under
    // way. After a failure the rule stays listed.
    if (!problem && self->m_rules)
        self->m_rules->removeIf([&](const RunnerRule &rule) { return rule.id == id; });
    self->setProblem(problem);
}

} // namespace talvo

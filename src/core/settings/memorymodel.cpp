/*
 * Groups the runner's memories for display, words the result of a search, and runs the load, the
 * search and the user's actions. A load starts when `m_loader` emits `load`, and its answer is
 * applied only if its ticket still lands. The search and the actions are bound instead to
 * `m_listTag`, the tag of the list shown, and once they end under that same tag the loader
 * reloads. The coroutines are static and hold a QPointer, because the model may be destroyed while
 * they wait.
 */
#include "core/settings/memorymodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QScopeGuard>

namespace talvo {

namespace {

// The number with the noun form that fits it: 1 gives "1 conversation", 0 gives "0 conversations"
// and 12 gives "12 conversations".
QString counted(qint64 n, const QString &one, const QString &many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QString::number(n) + QLatin1Char(' ') + many;
}

} // namespace

QList<MemoryModel::Group> MemoryModel::groups(const QList<RunnerMemory> &memories)
{
    QList<Group> made;
    QStringList keys; // canonical forms, one per group
    for (const RunnerMemory &memory : memories) {
        const QString title = memory.repo.value_or(tr("About you"));
        // Only the key is normalized; the group's title keeps the spelling of its first memory. An
        // "é" stored as one code point and one stored as "e" plus an accent land in the same
        // group.
        const QString key = title.normalized(QString::NormalizationForm_C);
        // `keys` and `made` grow together, so a position in one is the position in the other.
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            made.append({title, {memory}});
        } else {
            made[at].memories.append(memory);
        }
    }
    return made;
}

QString MemoryModel::resultSentence(const RunnerMemoryFound &found)
{
    const qsizetype things = found.suggestions.size();
    QString ending;
    if (things == 0)
        ending = tr(": nothing came up more than once.");
    else if (things == 1)
        ending = tr(": 1 thing came up more than once.");
    else
        ending = tr(": %1 things came up more than once.").arg(things);
    return tr("Read %1 and %2")
               .arg(counted(found.read.conversations, tr("conversation"), tr("conversations")),
                    counted(found.read.pullRequests, tr("pull request"), tr("pull requests")))
        + ending;
}

MemoryModel::MemoryModel(const RunnerSource &source, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_loader(source, &store)
{
    // `m_finding` is left alone, since a search still under way resets it when it ends. The old
    // `m_listTag` may stay too: canFind() and perform() both ask for a list first.
    connect(&m_loader, &KeyedLoader::cleared, this, [this] {
        m_list.reset();
        m_problem.reset();
        m_looked.reset();
        Q_EMIT changed();
    });
    connect(&m_loader, &KeyedLoader::load, this, [this](const KeyedLoader::Ticket &ticket) {
        if (const std::optional<Runner> runner = m_loader.runnerFor(ticket.tag))
            runDetached(load(this, *runner, ticket), Logger::runner(), QStringLiteral("loading the memory failed: "));
    });
}

void MemoryModel::setInitialList(RunnerMemoryList list)
{
    if (m_list == list)
        return;
    m_list = std::move(list);
    // There is no ticket here, so the list is tagged with the runner of this moment; canFind() and
    // perform() need that tag to be current.
    m_listTag = m_loader.current();
    Q_EMIT changed();
}

bool MemoryModel::hasRunner() const { return m_loader.runner().has_value(); }

// The runner is asked for as well as the tag, because a tag can still be current while its runner
// is missing for a moment.
bool MemoryModel::canFind() const { return !m_finding && m_list && m_loader.runnerFor(m_listTag); }

QCoro::Task<> MemoryModel::load(QPointer<MemoryModel> self, Runner runner, KeyedLoader::Ticket ticket)
{
    std::optional<RunnerMemoryList> list;
    std::optional<QString> problem;
    try {
        list = co_await runner.memory();
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // Besides a destroyed model, this drops an answer overtaken by a newer load, a change of key
    // or the page being hidden.
    if (!self || !self->m_loader.lands(ticket))
        co_return;
    // After a failure the list loaded earlier stays, with its tag, beside the problem.
    if (problem) {
        self->m_problem = problem;
    } else {
        self->m_list = std::move(list);
        self->m_listTag = ticket.tag;
        // A failed action sets its problem and then reloads; clearing it on that reload would wipe
        // the message just shown.
        if (ticket.keyed)
            self->m_problem.reset();
    }
    Q_EMIT self->changed();
}

void MemoryModel::find()
{
    if (!canFind())
        return;
    // Set before the search starts, so a second press stops at canFind().
    m_finding = true;
    Q_EMIT changed();
    runDetached(findIn(this, *m_loader.runnerFor(m_listTag), m_listTag), Logger::runner(),
                QStringLiteral("finding memories failed: "));
}

QCoro::Task<> MemoryModel::findIn(QPointer<MemoryModel> self, Runner runner, KeyedLoader::Tag tag)
{
    // Whatever happens below, the page is no longer finding once this ends.
    const auto done = qScopeGuard([self] {
        // When the search ends normally the flag is already down and nothing more is emitted. This
        // matters when the search returns early because the runner changed.
        if (self && self->m_finding) {
            self->m_finding = false;
            Q_EMIT self->changed();
        }
    });
    std::optional<RunnerMemoryFound> found;
    std::optional<QString> problem;
    try {
        found = co_await runner.findMemories();
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // The tag is checked, not a ticket, so the outcome still counts if the page was hidden or
    // reloaded meanwhile.
    if (!self || !self->m_loader.isCurrent(tag))
        co_return;
    // A search can succeed and still report problems, which are joined into one line. If it fails,
    // the sentence of the last successful search stays.
    if (found) {
        self->m_looked = resultSentence(*found);
        self->m_problem = found->problems.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(found->problems.join(QLatin1Char(' ')));
    } else {
        self->m_problem = problem;
    }
    // Lowered before the signal, so a listener that reads canFind() sees the search as over.
    self->m_finding = false;
    Q_EMIT self->changed();
    self->m_loader.reload();
}

void MemoryModel::perform(KeyedLoader::Call call)
{
    if (!m_list)
        return; // nothing shown
    // The callback gets no problem on success, which clears an older one. It may hold `this`
    // because it is called only while the loader, a member of this model, still exists.
    m_loader.act(
        m_listTag, std::move(call),
        [this](std::optional<QString> problem) {
            m_problem = std::move(problem);
            Q_EMIT changed();
        },
        QStringLiteral("a memory action failed: "));
}

void MemoryModel::remember(const QString &suggestion)
{
    // The inner lambda is the coroutine and takes the runner and the id as parameters, which are
    // kept in its frame. As captures they would live in the closure and be gone if that were
    // destroyed before the coroutine resumed.
    perform([suggestion](Runner runner) -> QCoro::Task<> {
        return [](Runner runner, QString id) -> QCoro::Task<> {
            co_await runner.rememberSuggestion(id);
        }(std::move(runner), suggestion);
    });
}

void MemoryModel::dismiss(const QString &suggestion)
{
    perform([suggestion](Runner runner) -> QCoro::Task<> { return runner.dismissMemorySuggestion(suggestion); });
}

void MemoryModel::remove(const QString &memory)
{
    perform([memory](Runner runner) -> QCoro::Task<> { return runner.deleteMemory(memory); });
}

} // namespace talvo

/*
 * Keeps the runner's conversations in order, tracks which one is shown, and steers the message
 * thread to match. Whole lists arrive through apply and single records through merge, which also
 * takes the results of patch and deleteConversation. Edits to the observed fields run inside
 * change, which signals only once the edit is complete. For a message that starts a conversation,
 * beginCreating notes the known ids and the words; then either merge recognises the new record or
 * created names it, whichever comes first.
 */
#include "core/feed/conversationlist.h"

#include "core/feed/conversationmodel.h"
#include "core/feed/drafts.h"
#include "core/platform/error.h"
#include "core/records/api/bodies.h"
#include "core/records/characters.h"
#include "core/records/conversation/conversationtimes.h"
#include "core/runner/runnercall.h"
#include "core/runner/runnerfetch.h"

#include <QPointer>

#include <algorithm>

namespace talvo {

namespace {

// How many conversations a search asks for.
constexpr qint64 searchLimit = 200;

// Ids compared by code point, so that ties are broken the same way on every platform.
bool idSortsBefore(const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); }

} // namespace

// A copy of the fields that have a change signal. A new observable field must be added here, in
// observed and in report, or its changes go unannounced.
struct ConversationList::Observed
{
    bool served;
    QList<RunnerConversation> items;
    std::optional<QString> shown;
    bool starting;
    bool creating;
    std::optional<QString> problem;
};

ConversationList::ConversationList(ConversationModel &thread, QObject *parent)
    : QObject(parent)
    , m_thread(thread)
    , m_runner([] { return std::optional<Runner>(); })
{
}

ConversationList::~ConversationList() = default;

void ConversationList::setRunner(RunnerSource runner)
{
    // An empty source is replaced by one that yields no runner, so m_runner can be called without
    // testing it first.
    m_runner = runner ? std::move(runner) : RunnerSource([] { return std::optional<Runner>(); });
}

ConversationList::Observed ConversationList::observed() const
{
    return {m_served, m_items, m_shown, m_starting, m_creating, m_problem};
}

// Takes the snapshot, runs the edit, then signals the differences. Assigning an equal value
// signals nothing, and a field set and restored within one edit goes unnoticed.
template<class Edit>
void ConversationList::change(Edit &&edit)
{
    const Observed before = observed();
    edit();
    report(before);
}

void ConversationList::report(const Observed &before)
{
    // Only after the whole edit, so that every slot sees a consistent list.
    if (before.served != m_served)
        Q_EMIT servedChanged();
    if (before.items != m_items)
        Q_EMIT itemsChanged();
    if (before.shown != m_shown)
        Q_EMIT shownChanged();
    if (before.starting != m_starting)
        Q_EMIT startingChanged();
    if (before.creating != m_creating)
        Q_EMIT creatingChanged();
    if (before.problem != m_problem)
        Q_EMIT problemChanged();
}

void ConversationList::setItems(QList<RunnerConversation> items)
{
    change([&] { m_items = std::move(items); });
}

void ConversationList::setShown(std::optional<QString> shown)
{
    change([&] { m_shown = std::move(shown); });
}

void ConversationList::setCreating(bool creating)
{
    change([&] { m_creating = creating; });
}

QString ConversationList::title() const
{
    if (m_shown) {
        for (const RunnerConversation &item : m_items) {
            if (item.id == *m_shown)
                return item.title;
        }
    }
    return QStringLiteral("New conversation");
}

// Takes the runner's whole list; nothing means conversations are not served, and clears the state.
// It does not touch m_thread itself.
void ConversationList::apply(const std::optional<QList<RunnerConversation>> &conversations)
{
    change([&] {
        if (!conversations) {
            m_served = false;
            m_items.clear();
            m_shown.reset();
            m_starting = false;
            m_creating = false;
            m_problem.reset();
            return;
        }
        m_served = true;
        QList<RunnerConversation> kept;
        std::copy_if(conversations->cbegin(), conversations->cend(), std::back_inserter(kept),
                     [](const RunnerConversation &c) { return !c.deleted; });
        sortConversations(kept);
        m_items = std::move(kept);
        m_problem.reset();
        // A shown conversation that has left the list is let go before a replacement is chosen
        // below.
        if (m_shown && std::none_of(m_items.cbegin(), m_items.cend(), [&](const RunnerConversation &c) {
                return c.id == *m_shown;
            }))
            m_shown.reset();
        // While the user is starting a new conversation nothing is chosen, or a list arriving
        // meanwhile would pull them away from it.
        if (!m_shown && !m_starting) {
            if (const std::optional<RunnerConversation> last = latest(m_items))
                m_shown = last->id;
        }
    });
}

void ConversationList::reset() { apply(std::nullopt); }

void ConversationList::merge(const RunnerConversation &conversation)
{
    if (!m_served)
        return;
    const QString id = conversation.id;
    const bool wasListed =
        std::any_of(m_items.cbegin(), m_items.cend(), [&](const RunnerConversation &c) { return c.id == id; });

    // The thread is cleared and refreshed only after change has returned, when the list is
    // consistent and its signals are out.
    bool clearThread = false;
    bool adopted = false;
    change([&] {
        m_items = upsertConversation(conversation, m_items);
        if (conversation.deleted) {
            // Deleting the shown conversation counts as starting a new one; without m_starting the
            // next apply would jump to the latest.
            if (m_shown == id) {
                m_shown.reset();
                m_starting = true;
                clearThread = true;
            }
            return;
        }
        // Perhaps the conversation the runner made for the message being sent.
        if (wasListed || !m_creating || !m_starting || m_shown || m_known.contains(id))
            return;
        // Several new conversations may turn up while one is being created, so noted words must
        // match before this one is adopted.
        if (m_creatingWords && !wordsMatchConversation(*m_creatingWords, conversation))
            return;
        // With m_starting off, a later call of created finds nothing left to do and does not show
        // the conversation a second time.
        m_known.insert(id);
        m_shown = id;
        m_starting = false;
        clearThread = adopted = true;
    });

    // Runs for any deleted conversation, shown or not.
    if (conversation.deleted)
        saveDraft(QString(), Drafts::conversationKey(id)); // a blank draft removes it
    if (clearThread)
        m_thread.clear();
    if (adopted)
        m_thread.refresh(false); // runs on by itself; the model drops it when superseded
}

QCoro::Task<> ConversationList::show(QString id)
{
    // The new id is in place before the thread is cleared and refreshed.
    change([&] {
        m_shown = id;
        m_starting = false;
    });
    m_thread.clear();
    // The thread outlives this list's calls: it belongs to the same owner.
    co_await m_thread.refresh(false);
}

QCoro::Task<> ConversationList::open(QString id)
{
    if (!m_served || m_shown == id)
        co_return;
    co_await show(std::move(id));
}

void ConversationList::startNew()
{
    if (!m_served)
        return;
    change([&] {
        m_shown.reset();
        m_starting = true;
    });
    m_thread.clear();
}

QCoro::Task<> ConversationList::patch(QString id, ConversationPatchBody body)
{
    const std::optional<Runner> runner = m_runner();
    if (!runner)
        co_return;
    // The list may be destroyed while the request is under way. After the co_await, members are
    // reached only through this pointer, once it has been tested.
    QPointer<ConversationList> self(this);
    std::optional<RunnerConversation> answer;
    std::optional<QString> failure;
    try {
        QCoro::Task<RunnerConversation> patching = runner->patchConversation(std::move(id), std::move(body));
        answer = co_await patching;
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    if (answer) {
        // The runner's answer, not the requested change, is what enters the list, so nothing
        // changes on screen before the runner has agreed.
        self->merge(*answer);
        self->change([&] { self->m_problem.reset(); });
    } else {
        self->change([&] { self->m_problem = failure; });
    }
}

QCoro::Task<> ConversationList::rename(QString id, QString title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const auto item =
        std::find_if(m_items.cbegin(), m_items.cend(), [&](const RunnerConversation &c) { return c.id == id; });
    // A title that is blank, unchanged or for an unlisted conversation sends nothing. The
    // comparison uses the trimmed title, so added outer spaces are no change.
    if (item == m_items.cend() || item->title == trimmed)
        co_return;
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    ConversationPatchBody body{trimmed, std::nullopt};
    co_await patch(std::move(id), std::move(body));
}

QCoro::Task<> ConversationList::setPinned(QString id, bool pinned)
{
    // Only the pin is filled in; the title stays absent.
    ConversationPatchBody body{std::nullopt, pinned};
    co_await patch(std::move(id), std::move(body));
}

QCoro::Task<> ConversationList::deleteConversation(QString id)
{
    const std::optional<Runner> runner = m_runner();
    if (!runner)
        co_return;
    QPointer<ConversationList> self(this);
    std::optional<QString> failure;
    try {
        // The id is passed without being moved, as the record built below needs it.
        co_await runner->deleteConversation(id);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->change([&] { self->m_problem = failure; });
        co_return;
    }
    self->change([&] { self->m_problem.reset(); });
    // Stands in for the runner's record. Going through merge gives a deletion made here the same
    // treatment as one reported by the runner: the shown conversation, the thread and the draft
    // are all seen to.
    RunnerConversation gone;
    gone.id = id;
    gone.deleted = true;
    self->merge(gone);
}

// Nothing means that no search was made, or that it failed or was cancelled; an empty list means
// that the runner found no match.
QCoro::Task<std::optional<QList<RunnerConversation>>> ConversationList::search(QString query, CancellationToken cancel)
{
    const QString trimmed = trimSpacesAndTabs(query);
    if (!m_served || trimmed.isEmpty())
        co_return std::nullopt;
    const std::optional<Runner> runner = m_runner();
    if (!runner)
        co_return std::nullopt;
    try {
        const std::optional<QByteArray> answer = co_await runner->conversations(searchLimit, trimmed, cancel);
        // Checked again after the wait, so an answer that comes in after cancelling is dropped.
        if (!answer || cancel.isCancelled())
            co_return std::nullopt;
        co_return fromJson<QList<RunnerConversation>>(*answer);
    } catch (const std::exception &) {
        // A search that fails shows no results; the list's problem is about its own changes.
        co_return std::nullopt;
    }
}

// Says where a message goes. An empty id names no conversation, the shown id continues that one,
// and nullopt means a new conversation is being created, which created must later bring to an end.
ConversationList::Target ConversationList::beginCreating(const QString &words)
{
    if (!m_served || m_nextToLatest) {
        // Holds for one message only; both paths clear it.
        m_nextToLatest = false;
        return std::optional<QString>();
    }
    m_nextToLatest = false;
    if (m_shown && !m_starting)
        return m_shown;
    // Remembers what was listed before sending, so that merge can tell a conversation made for
    // this message from an older one.
    m_known.clear();
    for (const RunnerConversation &item : std::as_const(m_items))
        m_known.insert(item.id);
    m_creatingWords = words;
    change([&] { m_creating = true; });
    return std::nullopt;
}

QCoro::Task<> ConversationList::created(std::optional<QString> conversation)
{
    // Read before the flag is cleared, since the test below needs the earlier value.
    const bool wasCreating = m_creating;
    change([&] { m_creating = false; });
    // If merge has already adopted the conversation, or the user has opened another one,
    // m_starting is off and the view stays where it is.
    if (!m_served || !wasCreating || !m_starting || !conversation)
        co_return;
    m_known.insert(*conversation);
    co_await show(*conversation);
}

bool ConversationList::isShowing(const std::optional<QString> &conversation) const
{
    // Without a served list, or without a named conversation, there is nothing to tell apart, so
    // it counts as showing.
    if (!m_served || !conversation)
        return true;
    return m_shown == conversation;
}

std::optional<RunnerConversation> ConversationList::latest(const QList<RunnerConversation> &conversations)
{
    if (conversations.isEmpty())
        return std::nullopt;
    const RunnerConversation *best = &conversations.constFirst();
    for (const RunnerConversation &c : conversations) {
        const QDateTime date = activityDate(c), bestDate = activityDate(*best);
        // On equal dates the smaller id wins, so the choice does not depend on the order of the
        // list: of "a" and "b" it is "a" either way.
        if (date > bestDate || (date == bestDate && idSortsBefore(c.id, best->id)))
            best = &c;
    }
    return *best;
}

void ConversationList::sortConversations(QList<RunnerConversation> &conversations)
{
    // Stable, so conversations that conversationOrder ranks equal keep the order they came in.
    std::stable_sort(conversations.begin(), conversations.end(), conversationOrder);
}

PinnedAndRecent ConversationList::filter(const QList<RunnerConversation> &conversations, const QString &query)
{
    const QString trimmed = trimSpacesAndTabs(query);
    QList<RunnerConversation> kept;
    std::copy_if(conversations.cbegin(), conversations.cend(), std::back_inserter(kept),
                 [&](const RunnerConversation &c) {
                     // Looks at titles only, ignoring case; a blank query keeps every
                     // conversation.
                     return trimmed.isEmpty() || c.title.contains(trimmed, Qt::CaseInsensitive);
                 });
    return pinnedAndRecent(kept);
}

} // namespace talvo

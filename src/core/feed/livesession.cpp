/*
 * Keeps one job's transcript as a bounded ring of entries in ascending `n`, fed by the pages
 * refresh() awaits and the events apply() takes. Whole entries from either path meet in merge();
 * appended text grows a kept entry in place. What changed is collected in a Told while ring,
 * counts and character total are brought into step, and only then does tell() emit the row
 * signals. The coroutines copy the callables they await and check a QPointer before touching
 * members again. The last part builds the loaders that forJob() hands to a session.
 */
#include "core/feed/livesession.h"

#include "core/feed/feedaction.h"
#include "core/feed/feedjobs.h"
#include "core/feed/runnersource.h"

#include "core/platform/error.h"
#include "core/platform/sleep.h"
#include "core/records/api/jobextras.h"
#include "core/records/characters.h"
#include "core/records/transcript/transcriptwords.h"
#include "core/runner/runnererror.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <bit>

namespace talvo {

namespace {

// A power of two, as slot() wraps positions with the mask `size - 1`.
constexpr qsizetype firstRing = 64;
const QChar ellipsis(0x2026);

// Whether `longer`, which begins with `shorter`, has more characters than it. Looks only
// near the end of `shorter`: boundaries before it are the same in both texts.
bool hasMoreCharacters(const QString &longer, const QString &shorter)
{
    if (longer.size() <= shorter.size())
        return false;
    if (shorter.isEmpty())
        return true;
    // Counts graphemes, not code units. With "e" kept and "e" plus a combining accent as the
    // longer text, position 1 is no boundary and the next is 2, the end: nothing more. With an "x"
    // after the accent the size is 3, and 2 < 3 says there is more.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, longer);
    finder.setPosition(shorter.size());
    return finder.isAtBoundary() || finder.toNextBoundary() < longer.size();
}

// The filter's value is the index into m_counts, so values must stay within its 7 places.
int filterBit(TranscriptEntry::Filter filter) { return int(filter); }

} // namespace

LiveSession::LiveSession(QString job, Load load, LoadDetail loadDetail, Sleep sleep, Limits limits, QObject *parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_load(std::move(load))
    , m_loadDetail(std::move(loadDetail))
    , m_sleep(sleep ? std::move(sleep) : Sleep(sleepFor))
    , m_limits(limits)
{
    // With a limit of 0 the first pushBack() would call popFront() on an empty ring.
    m_limits.entries = std::max<qsizetype>(1, m_limits.entries);
    m_arrivingTimer.setSingleShot(true);
    m_arrivingTimer.setTimerType(Qt::PreciseTimer);
    m_arrivingTimer.setInterval(m_limits.arriving);
    // markArriving() restarts the timer on each append, so this fires only once the text has been
    // still for the whole interval.
    connect(&m_arrivingTimer, &QTimer::timeout, this, [this] {
        m_arriving.reset();
        Q_EMIT arrivingChanged();
    });
}

LiveSession::~LiveSession() = default;

std::optional<qsizetype> LiveSession::positionOf(qint64 n) const
{
    if (m_size == 0)
        return std::nullopt;
    // Numbers are mostly dense: try the spot they would have, then search.
    const qint64 guess = n - at(0).n;
    // With 10, 11 and 13 kept, 11 is found at guess 1. For 13 the guess is 3, outside the ring,
    // and the search below finds it at position 2.
    if (guess >= 0 && guess < m_size && at(guess).n == n)
        return guess;
    qsizetype low = 0, high = m_size;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (at(middle).n < n)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_size && at(low).n == n)
        return low;
    return std::nullopt;
}

QList<TranscriptEntry> LiveSession::entries() const
{
    QList<TranscriptEntry> list;
    list.reserve(m_size);
    for (qsizetype p = 0; p < m_size; ++p)
        list.append(at(p));
    return list;
}

std::optional<qsizetype> LiveSession::count(Filter filter) const
{
    // An empty page also sets m_counted, so an empty transcript reads as 0 and not as unknown.
    if (!m_counted)
        return std::nullopt;
    return m_counts[filterBit(filter)];
}

std::optional<TranscriptDetail> LiveSession::cachedDetail(qint64 n) const
{
    // Leaves `used` alone: looking here does not keep a detail from being evicted.
    const auto found = m_details.constFind(n);
    if (found == m_details.cend())
        return std::nullopt;
    return found->detail;
}

QCoro::Task<> LiveSession::run(bool following, CancellationToken cancel)
{
    QPointer<LiveSession> self(this);
    co_await refresh(cancel);
    // `self` must be tested first, as the other tests read members or follow a wait. A failed pass
    // does not end the loop unless it was a 404.
    while (self && following && !m_unavailable && !cancel.isCancelled()) {
        const Sleep sleep = m_sleep; // the store may go while it sleeps
        co_await sleep(m_limits.follow, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        co_await refresh(cancel);
    }
}

QCoro::Task<> LiveSession::refresh(CancellationToken cancel)
{
    if (m_unavailable)
        co_return;
    QPointer<LiveSession> self(this);
    const Load load = m_load; // the loader's captures outlive the store while it waits
    std::optional<qint64> after = m_pagedThrough;
    while (!cancel.isCancelled()) {
        std::optional<TranscriptPage> page;
        // The error is carried out of the catch so that the `self` check comes before either
        // outcome touches a member.
        std::exception_ptr error;
        try {
            page = co_await load(after, cancel);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const Cancelled &) {
                // What came so far is kept, as for any pass that ends early.
            } catch (const RunnerError &e) {
                // A 404 is final: this and later passes stop. Other failures are shown only while
                // nothing is kept; with entries on screen the pass just ends.
                if (e.status() == 404) {
                    if (!m_unavailable) {
                        m_unavailable = true;
                        Q_EMIT unavailableChanged();
                    }
                } else if (m_size == 0) {
                    setFailure(e.message());
                }
            } catch (const std::exception &e) {
                if (m_size == 0)
                    setFailure(problemSentence(e));
            }
            break;
        }
        // Later passes start after the highest entry paging brought, never after one that
        // came by an event: entries made while the stream was down are paged in.
        for (const TranscriptEntry &entry : std::as_const(page->entries))
            if (!m_pagedThrough || entry.n > *m_pagedThrough)
                m_pagedThrough = entry.n;
        // Worked out before merge() takes the entries. A cursor that stays put (after 40, next 40)
        // or an empty page ends the pass too, or the loop could ask for the same page forever.
        const bool last = !page->next || (after && *page->next == *after) || page->entries.isEmpty();
        after = page->next;
        merge(std::move(page->entries));
        setFailure(std::nullopt);
        if (last)
            break;
    }
    // Reached after a failure or a cancel as well: loaded means that a first pass is over, not
    // that entries came.
    setLoaded();
    co_await probeDetails();
}

void LiveSession::apply(const TranscriptEvent &event)
{
    if (event.job != m_job)
        return;
    if (event.entry) {
        merge({*event.entry});
        return;
    }
    if (!event.n || !event.append)
        return;
    const std::optional<qsizetype> position = positionOf(*event.n);
    if (!position)
        return; // text that comes before its entry is lost
    Slot &s = slot(*position);
    // A cut text ends in an ellipsis, so nothing may be added after it. The entry is still marked
    // as arriving.
    if (!s.cut) {
        std::optional<QString> &text = s.entry.text;
        // m_textCharacters counts texts, not summaries. A text started from a 10 character summary
        // with 5 appended therefore adds 15, not 5.
        const qsizetype before = text ? text->size() : 0;
        if (!text)
            text = s.entry.summary.value_or(QString());
        text->append(*event.append);
        capText(s);
        m_textCharacters += text->size() - before;
        ++s.revision;
        Told told;
        told.changed.push_back(m_firstSequence + *position);
        bound(told);
        tell(told);
    }
    markArriving(*event.n);
}

void LiveSession::markArriving(qint64 n)
{
    m_arrivingTimer.start();
    if (m_arriving != n) {
        m_arriving = n;
        Q_EMIT arrivingChanged();
    }
}

void LiveSession::merge(QList<TranscriptEntry> incoming)
{
    const std::array<qsizetype, 7> countsBefore = m_counts;
    const bool countedBefore = m_counted;
    const bool trimmedBefore = m_trimmed;
    Told told;
    for (TranscriptEntry &entry : incoming)
        mergeOne(std::move(entry), told);
    // Runs once after all entries are in, so that texts are cut by the final total and the rows
    // are told in one go.
    bound(told);
    m_counted = true;
    // The first merge tells the counts even if all are 0, as they go from unknown to known.
    told.counts = !countedBefore || countsBefore != m_counts;
    tell(told);
    // Compared apart from the row signals: an entry refused for being older than a full ring sets
    // m_trimmed without changing a row.
    if (m_trimmed != trimmedBefore)
        Q_EMIT trimmedChanged();
}

void LiveSession::mergeOne(TranscriptEntry &&entry, Told &told)
{
    // A known `n` is replaced in place and keeps its position and sequence. Only a new one can
    // move the ring.
    if (const std::optional<qsizetype> position = positionOf(entry.n)) {
        Slot &s = slot(*position);
        bool keepsText = false;
        if (s.entry.text) {
            // An older, shorter copy of a text that grew by appends does not take it back.
            const QString &kept = *s.entry.text;
            // Falls back to the summary just as apply() does when it starts a text, so the two can
            // be compared. With "Hello world" kept and "Hello" coming, the text stays but the
            // other fields are taken from the new copy.
            const QString incomingText = entry.text ? *entry.text : entry.summary.value_or(QString());
            if (kept.startsWith(incomingText) && hasMoreCharacters(kept, incomingText)) {
                entry.text = kept;
                keepsText = true;
            }
        }
        Slot next{std::move(entry), s.revision, keepsText && s.cut};
        // Capped before the comparison below, so that an overlong text coming again equals its
        // stored cut form and counts as no change.
        capText(next);
        // A pass that brings the entry as it is kept changes nothing: no row is told.
        if (next.entry == s.entry && next.cut == s.cut)
            return;
        // The old entry leaves the counts and the total before it is overwritten, as the new one
        // may fall under other filters.
        count(s.entry, -1);
        m_textCharacters -= s.entry.text ? s.entry.text->size() : 0;
        s.entry = std::move(next.entry);
        s.cut = next.cut;
        m_textCharacters += s.entry.text ? s.entry.text->size() : 0;
        count(s.entry, +1);
        ++s.revision;
        const qint64 sequence = m_firstSequence + *position;
        // Rows from appendedFrom on were added in this same merge and are covered by appended().
        if (told.appendedCount == 0 || sequence < told.appendedFrom)
            told.changed.push_back(sequence);
        return;
    }
    if (m_size == 0 || entry.n > at(m_size - 1).n) {
        pushBack(std::move(entry), told);
    } else if (m_size == m_limits.entries && entry.n < at(0).n) {
        m_trimmed = true; // older than all kept ones while full: it would go at once
    } else {
        insertOutOfOrder(std::move(entry), told);
    }
}

void LiveSession::pushBack(TranscriptEntry &&entry, Told &told)
{
    // Room is made before growing, so a full store reuses a slot instead of enlarging the ring.
    if (m_size == m_limits.entries)
        popFront(told);
    if (m_size == qsizetype(m_ring.size()))
        grow();
    Slot &s = slot(m_size);
    s.entry = std::move(entry);
    // Goes on from the reused slot's old number, which popFront() leaves in place; `cut` must be
    // cleared for the same reason.
    ++s.revision;
    s.cut = false;
    capText(s);
    m_textCharacters += s.entry.text ? s.entry.text->size() : 0;
    count(s.entry, +1);
    ++m_size;
    const qint64 sequence = m_firstSequence + m_size - 1;
    if (told.appendedCount == 0)
        told.appendedFrom = sequence;
    ++told.appendedCount;
}

void LiveSession::popFront(Told &told)
{
    Slot &s = slot(0);
    count(s.entry, -1);
    m_textCharacters -= s.entry.text ? s.entry.text->size() : 0;
    s.entry = TranscriptEntry();
    // Head and first sequence move together, so every remaining row keeps its sequence. In a ring
    // of 64, head 63 goes on to 64 & 63 = 0.
    m_head = (m_head + 1) & (qsizetype(m_ring.size()) - 1);
    --m_size;
    ++m_firstSequence;
    m_trimmed = true;
    told.trimmed = true;
}

void LiveSession::grow()
{
    // With a limit of 2000 the ring goes 64, 128 and so on to 2048; with a limit of 10 it starts
    // at 16.
    const qsizetype capacity = m_ring.empty() ? std::min<qsizetype>(firstRing, std::bit_ceil(size_t(m_limits.entries)))
                                              : qsizetype(m_ring.size()) * 2;
    std::vector<Slot> ring(capacity);
    for (qsizetype p = 0; p < m_size; ++p)
        ring[p] = std::move(slot(p));
    m_ring = std::move(ring);
    m_head = 0;
}

void LiveSession::insertOutOfOrder(TranscriptEntry &&entry, Told &told)
{
    // The order broke: the entries are laid out again and the models start afresh.
    std::vector<Slot> slots;
    slots.reserve(m_size + 1);
    for (qsizetype p = 0; p < m_size; ++p)
        slots.push_back(std::move(slot(p)));
    // mergeOne() has ruled out an equal `n`, so the place is unambiguous.
    const auto place =
        std::lower_bound(slots.begin(), slots.end(), entry.n, [](const Slot &s, qint64 n) { return s.entry.n < n; });
    Slot fresh;
    fresh.entry = std::move(entry);
    fresh.revision = 1;
    capText(fresh);
    m_textCharacters += fresh.entry.text ? fresh.entry.text->size() : 0;
    count(fresh.entry, +1);
    slots.insert(place, std::move(fresh));
    qsizetype first = 0;
    if (qsizetype(slots.size()) > m_limits.entries) {
        // Only one entry was added, so at most one goes: 2001 slots under a limit of 2000 give 1.
        first = qsizetype(slots.size()) - m_limits.entries;
        for (qsizetype i = 0; i < first; ++i) {
            count(slots[i].entry, -1);
            m_textCharacters -= slots[i].entry.text ? slots[i].entry.text->size() : 0;
        }
        m_trimmed = true;
    }
    const qsizetype kept = qsizetype(slots.size()) - first;
    m_ring.assign(std::max<qsizetype>(firstRing, std::bit_ceil(size_t(kept))), Slot());
    for (qsizetype i = 0; i < kept; ++i)
        m_ring[i] = std::move(slots[first + i]);
    m_head = 0;
    m_size = kept;
    // The new ring is at least as large as the old row count. With 100 rows from sequence 0, the
    // 101 kept need a ring of 128, so the new rows start at 128, past the old 0 to 99.
    m_firstSequence += qint64(m_ring.size()); // old sequences never name a new row
    // Rows noted earlier in this merge carry old sequences and are dropped. Later entries may
    // still add to `told`, but tell() then sends only the reset.
    told = Told();
    told.reset = true;
}

void LiveSession::capText(Slot &s)
{
    // Does not touch m_textCharacters: each caller adds the size it finds afterwards.
    std::optional<QString> &text = s.entry.text;
    if (!text || text->size() <= m_limits.textCharacters)
        return;
    *text = headUnits(*text, m_limits.textCharacters) + ellipsis;
    s.cut = true;
}

void LiveSession::bound(Told &told)
{
    if (m_textCharacters <= m_limits.allText)
        return;
    // The oldest texts give way first; each keeps its head.
    for (qsizetype p = 0; p < m_size && m_textCharacters > m_limits.allText; ++p) {
        Slot &s = slot(p);
        // The 1 is for the ellipsis, so a text cut here before is passed over. With the default
        // limits, 2000 texts of 2049 characters make about 4.1 million, far below the total
        // allowed, so cutting can always bring it down.
        if (!s.entry.text || s.entry.text->size() <= m_limits.cutText + 1)
            continue;
        const qsizetype before = s.entry.text->size();
        *s.entry.text = headUnits(*s.entry.text, m_limits.cutText) + ellipsis;
        s.cut = true;
        m_textCharacters -= before - s.entry.text->size();
        ++s.revision;
        if (!told.reset)
            told.changed.push_back(m_firstSequence + p);
    }
}

// For a removal the entry must be just as it was when counted, or another filter's count would go
// down.
void LiveSession::count(const TranscriptEntry &entry, int sign)
{
    // The membership rule, with the tool's tab found once rather than once per tab.
    if (entry.belongsTo(Filter::all))
        m_counts[filterBit(Filter::all)] += sign;
    if (entry.belongsTo(Filter::said))
        m_counts[filterBit(Filter::said)] += sign;
    if (entry.kind == u"tool")
        if (const std::optional<Filter> filter = toolFilter(entry))
            m_counts[filterBit(*filter)] += sign;
}

void LiveSession::tell(Told &told)
{
    if (told.reset) {
        Q_EMIT reset();
    } else {
        // The run may reach back before the front: 2500 entries merged into an empty store with a
        // limit of 2000 are told as 2500 appended from 0, then trimmedTo(500).
        if (told.appendedCount > 0)
            Q_EMIT appended(told.appendedFrom, told.appendedCount);
        // A row changed early in a merge may have been trimmed later in it; its sequence is then
        // below the front and is skipped.
        for (qint64 sequence : told.changed)
            if (sequence >= m_firstSequence)
                Q_EMIT changed(sequence);
        if (told.trimmed)
            Q_EMIT trimmedTo(m_firstSequence);
    }
    if (told.counts)
        Q_EMIT countsChanged();
}

void LiveSession::setLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Q_EMIT loadedChanged();
}

void LiveSession::setFailure(std::optional<QString> failure)
{
    // refresh() clears the failure after each page, so an unchanged value must stay silent.
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

QCoro::Task<> LiveSession::probeDetails()
{
    // Asks for one detail to learn whether the runner serves them. m_probing keeps an overlapping
    // pass from asking a second time.
    if (m_detailServed || m_probing)
        co_return;
    std::optional<qint64> n;
    for (qsizetype p = 0; p < m_size && !n; ++p)
        if (at(p).kind == u"tool" && at(p).state != u"running")
            n = at(p).n;
    if (!n)
        co_return; // tried again after the next pass
    QPointer<LiveSession> self(this);
    const LoadDetail loadDetail = m_loadDetail;
    m_probing = true;
    std::optional<TranscriptDetail> detail;
    std::optional<bool> served;
    try {
        detail = co_await loadDetail(*n);
        served = true;
    } catch (const RunnerError &e) {
        // Only a 404 settles it as not served. Other errors leave `served` empty, and the next
        // pass probes again.
        if (e.status() == 404)
            served = false;
    } catch (...) {
    }
    if (!self)
        co_return;
    m_probing = false;
    if (detail)
        storeDetail(*n, std::move(*detail));
    // Tests that there is an answer, not that it is yes: a false is stored and told too.
    if (served) {
        m_detailServed = served;
        Q_EMIT detailServedChanged();
    }
}

QCoro::Task<std::optional<TranscriptDetail>> LiveSession::loadDetail(qint64 n)
{
    if (auto found = m_details.find(n); found != m_details.end()) {
        found->used = ++m_detailUse;
        co_return std::optional<TranscriptDetail>(found->detail); // a copy: the cache keeps it
    }
    // Covers both not served and not yet known, so nothing is asked before a probe has succeeded.
    if (m_detailServed != true)
        co_return std::nullopt;
    QPointer<LiveSession> self(this);
    const LoadDetail load = m_loadDetail;
    std::optional<TranscriptDetail> detail;
    try {
        detail = co_await load(n);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    storeDetail(n, *detail);
    // Read back from the cache because storeDetail() may have shortened it. It is surely there:
    // the newest use number is evicted last and at least one detail is kept.
    co_return m_details.value(n).detail;
}

void LiveSession::storeDetail(qint64 n, TranscriptDetail detail)
{
    // Bounded as a whole: the output keeps its tail (its end says how it ended), patches
    // their heads.
    qsizetype budget = m_limits.detailCharacters;
    const qsizetype patches = [&] {
        qsizetype sum = 0;
        for (const auto &diff : detail.diff.value_or(QList<TranscriptDetail::FileDiff>()))
            sum += diff.patch.size();
        return sum;
    }();
    if (detail.output && detail.output->text) {
        // With patches present the output gets at most half: 262144 of the default 524288. What it
        // leaves unused goes to the patches.
        const qsizetype room = patches > 0 ? budget / 2 : budget;
        if (detail.output->text->size() > room) {
            *detail.output->text = tailUnits(*detail.output->text, room);
            detail.output->truncated = true;
        }
        budget -= detail.output->text->size();
    }
    if (detail.diff) {
        // Patches draw on the rest in list order, so early ones may leave later ones shortened or
        // empty.
        for (auto &diff : *detail.diff) {
            if (diff.patch.size() > budget)
                diff.patch = headUnits(diff.patch, std::max<qsizetype>(0, budget));
            budget -= diff.patch.size();
        }
    }
    m_details.insert(n, CachedDetail{std::move(detail), ++m_detailUse});
    // The detail just inserted has the highest use number, so it never evicts itself.
    while (m_details.size() > std::max<qsizetype>(1, m_limits.details)) {
        auto oldest = m_details.begin();
        for (auto it = m_details.begin(); it != m_details.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        m_details.erase(oldest);
    }
    Q_EMIT detailLoaded(n);
}

// ---- Loading a job's session from the followed runner ----

namespace {

const QString noRunner = QStringLiteral("Set the runner's URL in Settings first.");

// The feed's parts a session reaches, and the part whose life bounds theirs.
struct SessionFeed
{
    QPointer<QObject> owner;
    const RunnerSource *source;
    FeedJobs *jobs;
};

// A transcript's 404 may mean only that the runner keeps none: the job's own endpoint says
// whether the job is gone, and only its 404 takes the job out of the feed.
QCoro::Task<> dropIfGone(SessionFeed feed, QString job)
{
    // The source and jobs pointers hold only while the owner lives, so this check comes before
    // either is followed.
    if (!feed.owner)
        co_return;
    std::optional<FeedAction> act;
    try {
        act.emplace(*feed.source, *feed.owner, noRunner, FeedAction::Kept::refused);
    } catch (const Error &) {
        co_return;
    }
    std::optional<int> status;
    try {
        auto asking = act->runner().job(job);
        co_await asking;
    } catch (const RunnerError &error) {
        // Success or any other kind of error leaves no 404 here, and the job then stays in the
        // feed.
        status = error.status();
    } catch (const Error &) {
    }
    if (act->lands() && status == 404)
        feed.jobs->dropGone(job, 404);
}

template<class Answer>
QCoro::Task<Answer> loadFrom(SessionFeed feed, QString job, bool confirmGone,
                             std::function<QCoro::Task<Answer>(const Runner &runner)> ask)
{
    // refresh() takes Cancelled as a quiet end of the pass, with no failure shown.
    if (!feed.owner)
        throw Cancelled();
    const Runner runner = feed.source->requireRunner(noRunner);
    std::optional<RunnerError> failed;
    try {
        co_return co_await ask(runner);
    } catch (const RunnerError &error) {
        // Kept for later because C++ allows no co_await inside a catch handler, and dropIfGone()
        // has to be awaited.
        failed = error;
    }
    if (confirmGone && failed->status() == 404)
        co_await dropIfGone(feed, job);
    // The first error goes on to the caller whatever dropIfGone() found, so a 404 makes the
    // session unavailable even if the job still exists.
    throw *failed;
}

} // namespace

std::unique_ptr<LiveSession> LiveSession::forJob(const RunnerSource &source, FeedJobs &jobs, QObject &owner,
                                                 QString job)
{
    // The owner is held through a QPointer, so the copies of `feed` in both loaders notice when it
    // is gone.
    const SessionFeed feed{&owner, &source, &jobs};
    // A closed pane cancels its pass: the request ends with it rather than run to its timeout.
    Load load = [feed, job](std::optional<qint64> after, CancellationToken cancel) -> QCoro::Task<TranscriptPage> {
        return loadFrom<TranscriptPage>(feed, job, true, [job, after, cancel](const Runner &runner) {
            return runner.transcript(job, after, cancel);
        });
    };
    LoadDetail loadDetail = [feed, job](qint64 n) -> QCoro::Task<TranscriptDetail> {
        // Details are often not served: their 404 says nothing of the job.
        return loadFrom<TranscriptDetail>(feed, job, false,
                                          [job, n](const Runner &runner) { return runner.transcriptDetail(job, n); });
    };
    // Uses the default sleep and limits and sets no parent: the returned pointer is the sole
    // owner.
    return std::make_unique<LiveSession>(job, std::move(load), std::move(loadDetail));
}

} // namespace talvo

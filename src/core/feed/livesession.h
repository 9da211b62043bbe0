#pragma once

// The transcript of the job on screen, kept while its session pane shows it: loaded in
// pages, followed every few seconds while the job works, changed by the feed's live events.
//
// Entries sit in a ring in ascending `n`, each with a sequence number that never changes
// while it is kept (the ring's front moves on a trim), so that models can hold rows by
// sequence and a front trim costs nothing. Memory is bounded by Limits: the entries, the
// characters of each text and of all texts, and the cached details.

#include "core/platform/cancellation.h"
#include "core/records/transcript/transcript.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class FeedJobs;
class RunnerSource;

// What a live transcript keeps at most, and its times.
struct LiveSessionLimits
{
    qsizetype entries = 2000;
    qsizetype textCharacters = 64 * 1024; // one text; its head is kept and "…" added
    qsizetype allText = 48 * 1024 * 1024; // past it the oldest texts are cut to cutText
    qsizetype cutText = 2 * 1024;
    qsizetype details = 32; // the least recently used go first
    qsizetype detailCharacters = 512 * 1024;
    std::chrono::milliseconds follow{5000}; // between two passes while following
    std::chrono::milliseconds arriving{1500}; // an entry's mark after its last append
};

class LiveSession : public QObject
{
    Q_OBJECT
public:
    using Filter = TranscriptEntry::Filter;
    // One page of entries after `after` (from the start when absent). A RunnerError with
    // status 404 means the runner keeps no transcript of the job.
    using Load = std::function<QCoro::Task<TranscriptPage>(std::optional<qint64> after, CancellationToken cancel)>;
    // One entry's detail. A RunnerError with status 404 means details are not served.
    using LoadDetail = std::function<QCoro::Task<TranscriptDetail>(qint64 n)>;
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;

    using Limits = LiveSessionLimits;

    LiveSession(QString job, Load load, LoadDetail loadDetail, Sleep sleep = {}, Limits limits = {},
                QObject *parent = nullptr);
    ~LiveSession() override;

    // The session of `job` on the runner `source` finds, loaded from its transcript calls. A
    // 404 from those says only that the runner keeps no transcript (or no details): the job
    // leaves `jobs` only once the runner answers 404 for the job itself. `source` and `jobs`
    // live as long as `owner`, the feed they belong to; once it goes, nothing more is asked.
    static std::unique_ptr<LiveSession> forJob(const RunnerSource &source, FeedJobs &jobs, QObject &owner, QString job);

    const QString &job() const { return m_job; }
    const Limits &limits() const { return m_limits; }

    // The loop of the pane: one pass, then, while `following`, another `follow` after each
    // pass ends, until `cancel` or a 404.
    QCoro::Task<> run(bool following, CancellationToken cancel = {});
    // One load pass after the highest entry paging brought; merges page by page. Never throws.
    QCoro::Task<> refresh(CancellationToken cancel = {});
    // A live change; another job's, or an append to an entry not kept, changes nothing.
    void apply(const TranscriptEvent &event);
    // The entry's detail: cached, or asked for once details are known to be served; none
    // on any failure. Never throws.
    QCoro::Task<std::optional<TranscriptDetail>> loadDetail(qint64 n);
    // The cached detail, without asking.
    std::optional<TranscriptDetail> cachedDetail(qint64 n) const;

    // Kept entries, oldest first.
    qsizetype size() const { return m_size; }
    const TranscriptEntry &at(qsizetype position) const { return slot(position).entry; }
    // Bumped whenever the entry at `position` changes.
    quint32 revisionAt(qsizetype position) const { return slot(position).revision; }
    // The sequence number of the entry at position 0; position p has firstSequence() + p.
    qint64 firstSequence() const { return m_firstSequence; }
    std::optional<qsizetype> positionOf(qint64 n) const;
    QList<TranscriptEntry> entries() const;

    // Entries under each filter; empty until entries are first set.
    std::optional<qsizetype> count(Filter filter) const;
    std::optional<qint64> arriving() const { return m_arriving; }
    bool trimmed() const { return m_trimmed; }
    bool loaded() const { return m_loaded; }
    bool unavailable() const { return m_unavailable; }
    const std::optional<QString> &failure() const { return m_failure; }
    std::optional<bool> detailServed() const { return m_detailServed; }
    // Characters of all kept texts.
    qsizetype textCharacters() const { return m_textCharacters; }
    qsizetype cachedDetails() const { return m_details.size(); }

Q_SIGNALS:
    // Row signals, sent once the store is whole again, in this order: new entries at the end,
    // changed entries (by sequence), the front's new sequence after a trim; or a reset alone
    // when the order had to be mended.
    void appended(qint64 firstSequence, qsizetype count);
    void changed(qint64 sequence);
    void trimmedTo(qint64 firstSequence);
    void reset();
    // Then the counts and the state.
    void countsChanged();
    void arrivingChanged();
    void trimmedChanged();
    void loadedChanged();
    void unavailableChanged();
    void failureChanged();
    void detailServedChanged();
    void detailLoaded(qint64 n);

private:
    struct Slot
    {
        TranscriptEntry entry;
        quint32 revision = 0;
        bool cut = false; // its text was cut: appends no longer grow it
    };
    // What one merge did, told once the store is whole.
    struct Told
    {
        qint64 appendedFrom = -1;
        qsizetype appendedCount = 0;
        std::vector<qint64> changed;
        bool trimmed = false;
        bool reset = false;
        bool counts = false;
    };
    struct CachedDetail
    {
        TranscriptDetail detail;
        quint64 used = 0;
    };

    Slot &slot(qsizetype position) { return m_ring[(m_head + position) & (m_ring.size() - 1)]; }
    const Slot &slot(qsizetype position) const { return m_ring[(m_head + position) & (m_ring.size() - 1)]; }

    void merge(QList<TranscriptEntry> incoming);
    void mergeOne(TranscriptEntry &&entry, Told &told);
    void pushBack(TranscriptEntry &&entry, Told &told);
    void popFront(Told &told);
    void insertOutOfOrder(TranscriptEntry &&entry, Told &told);
    void grow();
    void capText(Slot &s);
    void bound(Told &told);
    void count(const TranscriptEntry &entry, int sign);
    void tell(Told &told);
    void markArriving(qint64 n);
    void storeDetail(qint64 n, TranscriptDetail detail);
    QCoro::Task<> probeDetails();

    void setLoaded();
    void setFailure(std::optional<QString> failure);

    QString m_job;
    Load m_load;
    LoadDetail m_loadDetail;
    Sleep m_sleep;
    Limits m_limits;

    std::vector<Slot> m_ring; // a power of two in size, grown up to the entry limit
    qsizetype m_head = 0;
    qsizetype m_size = 0;
    qint64 m_firstSequence = 0;
    std::array<qsizetype, 7> m_counts{};
    bool m_counted = false;
    qsizetype m_textCharacters = 0;
    std::optional<qint64> m_pagedThrough; // the highest `n` a page brought

    std::optional<qint64> m_arriving;
    QTimer m_arrivingTimer;
    bool m_trimmed = false;
    bool m_loaded = false;
    bool m_unavailable = false;
    std::optional<QString> m_failure;
    std::optional<bool> m_detailServed;
    bool m_probing = false;
    QHash<qint64, CachedDetail> m_details;
    quint64 m_detailUse = 0;
};

} // namespace talvo

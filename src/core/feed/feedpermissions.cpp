/*
 * Holds the extras of the jobs, with the permission request a job may wait on, and a history of
 * those requests, and sends answers and signed publish approvals to the runner. Writing extras
 * also syncs the history: a pending request gains an open record, and open records whose request
 * is no longer pending are closed. Two maps give the history positions by record id and the open
 * positions by job; they are rebuilt when the history's size or buffer differs from the last
 * indexed one. After waiting for the runner, the coroutines look again at whatever may have
 * changed.
 */
#include "core/feed/feedpermissions.h"

#include "core/feed/feedstore.h"

#include "core/records/api/approval.h"
#include "core/records/api/bodies.h"
#include "core/records/coding/internetdate.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

#include <algorithm>

namespace talvo {

namespace {

// The id under which the runner's inbox lists the same request as an item.
QString inboxKey(const PermissionRecord &record)
{
    // Job "j1" with request "p1" gives "j1-permission-p1", while the history and the answering set
    // use "j1/p1". The two forms must not be mixed up in a lookup.
    return record.job + QStringLiteral("-permission-") + record.permission.id;
}

QString answerText(RunnerPermission::Decision decision)
{
    switch (decision) {
    case RunnerPermission::Decision::allow:
        return QStringLiteral("Allowed once");
    case RunnerPermission::Decision::always:
        return QStringLiteral("Always allowed");
    case RunnerPermission::Decision::deny:
        // Leaves the switch for the last return, so the function has a text to give whatever the
        // value is.
        break;
    }
    return QStringLiteral("Denied");
}

} // namespace

FeedPermissions::FeedPermissions(FeedStore &store, const RunnerSource &source, MacDevice &device, PutJob putJob,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source(source)
    , m_device(device)
    , m_putJob(std::move(putJob))
{
}

void FeedPermissions::tellExtras() { m_store.tell(this, QMetaMethod::fromSignal(&FeedPermissions::extrasChanged)); }

// ---- The extras ----

void FeedPermissions::setExtras(QHash<QString, RunnerJobExtras> extras)
{
    // Equal extras still sync, because the history may have been replaced on its own: requests
    // still pending then get their records back. Nobody is told of the extras, as they did not
    // change.
    if (m_store.state().permissions.extras == extras) {
        syncPermissionHistory();
        return;
    }
    // The history follows the extras in the same change: nobody sees one without the other.
    m_store.edit(FeedArea::permissions, [&](FeedState &held) {
        const QHash<QString, RunnerJobExtras> &before = held.permissions.extras;
        // The first loop notes jobs whose extras changed or went, the second those that are new.
        // Going from {a, b} to {b changed, c} notes a and b, then c. Both must run before the move
        // below, since `before` refers to the very hash that is overwritten.
        for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
            const auto now = extras.constFind(entry.key());
            if (now == extras.cend() || !(*now == *entry))
                m_store.noteExtras(entry.key());
        }
        for (auto entry = extras.cbegin(); entry != extras.cend(); ++entry) {
            if (!before.contains(entry.key()))
                m_store.noteExtras(entry.key());
        }
        held.permissions.extras = std::move(extras);
        // Sized by the larger count: with 200 jobs and 3 extras, roomFor is asked about 200, as
        // jobs without extras may get some later.
        held.permissions.extras.reserve(FeedStore::roomFor(std::max(held.jobs.size(), held.permissions.extras.size())));
        syncPermissionHistory();
    });
    tellExtras();
}

void FeedPermissions::setExtrasEntry(const QString &job, RunnerJobExtras extras)
{
    m_store.edit(FeedArea::permissions, [&](FeedState &held) {
        // Only a new or different entry is noted as changed, but the entry is written and the
        // history synced in either case.
        const auto before = held.permissions.extras.constFind(job);
        if (before == held.permissions.extras.cend() || !(*before == extras))
            m_store.noteExtras(job);
        held.permissions.extras.insert(job, std::move(extras));
        syncPermissionHistory(job); // one entry changed: only its job's records can change
    });
    tellExtras();
}

bool FeedPermissions::dropExtras(const QString &job)
{
    if (!m_store.state().permissions.extras.contains(job))
        return false; // observers hear of the extras only when the job had some
    m_store.edit(FeedArea::permissions, [&](FeedState &held) {
        m_store.noteExtras(job);
        held.permissions.extras.remove(job);
        // With the entry gone the job has no pending request, so its open records are closed here,
        // with a time but no answer.
        syncPermissionHistory();
    });
    tellExtras();
    return true;
}

void FeedPermissions::setHistory(QList<PermissionRecord> history)
{
    if (m_store.state().permissions.history == history)
        return;
    m_store.resetPermissionHistory(std::move(history));
}

// ---- The history ----

void FeedPermissions::changeRecord(qsizetype at, PermissionRecord record)
{
    // Replacing a record can move the list to another buffer, so the pointer is taken anew;
    // otherwise the next lookup would rebuild both maps. Ids and positions stay the same, so the
    // maps remain valid. A record that is now done may linger in m_openPermissions, and
    // closePermissionRecords skips it.
    m_store.replacePermissionRecord(at, std::move(record));
    m_permissionsData = m_store.state().permissions.history.constData();
}

void FeedPermissions::indexPermissionHistory()
{
    // Only this file appends to the history; a list set from outside (emptied for a new
    // runner) has another size or another buffer.
    if (m_permissionsIndexed == m_store.state().permissions.history.size()
        && m_permissionsData == m_store.state().permissions.history.constData())
        return;
    m_permissionAt.clear();
    m_openPermissions.clear();
    for (qsizetype at = 0; at < m_store.state().permissions.history.size(); ++at) {
        const PermissionRecord &record = m_store.state().permissions.history.at(at);
        m_permissionAt.insert(record.id(), at);
        if (!record.done)
            m_openPermissions[record.job].append(at);
    }
    m_permissionsIndexed = m_store.state().permissions.history.size();
    m_permissionsData = m_store.state().permissions.history.constData();
}

std::optional<qsizetype> FeedPermissions::permissionRecordAt(const QString &id)
{
    indexPermissionHistory();
    qsizetype at = m_permissionAt.value(id, -1);
    // Size and buffer address can both match although the list is another one, so the record found
    // must really carry the id.
    if (at >= 0
        && (at >= m_store.state().permissions.history.size()
            || m_store.state().permissions.history.at(at).id() != id)) {
        // No list has the size -1, so the next call is bound to rebuild the maps.
        m_permissionsIndexed = -1; // replaced in place by a list of the same size
        indexPermissionHistory();
        at = m_permissionAt.value(id, -1);
    }
    return at >= 0 ? std::optional<qsizetype>(at) : std::nullopt;
}

void FeedPermissions::addPermissionRecord(const QString &job, const RunnerPermission &permission)
{
    // A request seen before, done or not, never gets a second record.
    if (permissionRecordAt(job + u'/' + permission.id))
        return;
    PermissionRecord record;
    record.job = job;
    record.permission = permission;
    record.created = m_source.now();
    // The size before the append is the new record's position: with 4 records held, it goes to 4.
    // The lookup above has already brought the maps up to date, so adding to them is enough. The
    // id is read before the record is moved away.
    const qsizetype at = m_store.state().permissions.history.size();
    m_permissionAt.insert(record.id(), at);
    m_openPermissions[job].append(at);
    m_store.appendPermissionRecord(std::move(record));
    // Taken after the append, which may have moved the buffer, so that the next lookup does not
    // index the whole history again.
    m_permissionsIndexed = m_store.state().permissions.history.size();
    m_permissionsData = m_store.state().permissions.history.constData();
}

void FeedPermissions::closePermissionRecords(const QString &job)
{
    indexPermissionHistory();
    const auto open = m_openPermissions.find(job);
    if (open == m_openPermissions.end())
        return;
    const auto extras = m_store.state().permissions.extras.constFind(job);
    // Without an entry, or with an entry that asks nothing, no id is pending and all the job's
    // open records close.
    const std::optional<QString> pending = extras != m_store.state().permissions.extras.cend() && extras->permission
        ? std::optional<QString>(extras->permission->id)
        : std::nullopt;
    QList<qsizetype> stillOpen;
    QList<qsizetype> closing;
    for (const qsizetype at : std::as_const(*open)) {
        if (at >= m_store.state().permissions.history.size())
            continue;
        const PermissionRecord &record = m_store.state().permissions.history.at(at);
        if (record.job != job || record.done)
            continue; // answered meanwhile, or the history was replaced
        if (pending && record.permission.id == *pending)
            stillOpen.append(at);
        else
            closing.append(at);
    }
    // The map is settled before any record changes, because observers of a change may sync again
    // and invalidate `open`. With positions 2 and 5 open and the request at 5 still pending, 5
    // stays in the map and 2 is closed below.
    if (stillOpen.isEmpty())
        m_openPermissions.erase(open);
    else
        *open = stillOpen;
    for (const qsizetype at : std::as_const(closing)) {
        // An observer told of the last change may have replaced the history.
        if (at >= m_store.state().permissions.history.size() || m_store.state().permissions.history.at(at).job != job
            || m_store.state().permissions.history.at(at).done)
            continue;
        PermissionRecord closed = m_store.state().permissions.history.at(at);
        closed.done = m_source.now();
        changeRecord(at, std::move(closed));
    }
}

void FeedPermissions::syncPermissionHistory()
{
    indexPermissionHistory();
    // Collected first: observers told of a new record may write the extras again.
    QList<std::pair<QString, RunnerPermission>> pending;
    for (auto entry = m_store.state().permissions.extras.cbegin(); entry != m_store.state().permissions.extras.cend();
         ++entry) {
        if (entry->permission)
            pending.append({entry.key(), *entry->permission});
    }
    for (const auto &[job, permission] : std::as_const(pending))
        addPermissionRecord(job, permission);
    // A copy of the keys, since closing erases entries from the map. It also holds jobs that have
    // left the extras, so their records are closed too.
    const QList<QString> jobs = m_openPermissions.keys();
    for (const QString &job : jobs)
        closePermissionRecords(job);
}

void FeedPermissions::syncPermissionHistory(const QString &job)
{
    const auto entry = m_store.state().permissions.extras.constFind(job);
    // When a job's request p1 gives way to p2, this adds a record for p2 and the call below closes
    // the one for p1.
    if (entry != m_store.state().permissions.extras.cend() && entry->permission)
        addPermissionRecord(job, *entry->permission);
    closePermissionRecords(job);
}

void FeedPermissions::snooze(const QString &id)
{
    const std::optional<qsizetype> at = permissionRecordAt(id);
    if (!at || m_store.state().permissions.history.at(*at).done)
        return;
    // The record stays open, as only `later` is set. Snoozing again counts a fresh hour from now.
    PermissionRecord snoozed = m_store.state().permissions.history.at(*at);
    snoozed.later = m_source.now().addSecs(3600);
    changeRecord(*at, std::move(snoozed));
}

QList<PermissionRecord> FeedPermissions::recordsOutsideInbox() const { return recordsOutsideInbox(m_store.state()); }

QList<PermissionRecord> FeedPermissions::recordsOutsideInbox(const FeedState &state)
{
    // Open and answered items both count as listed, so a caller that shows the inbox beside these
    // records does not show a request twice.
    QSet<QString> listed;
    for (const QList<InboxItem> *items : {&state.inbox.items, &state.inbox.history}) {
        for (const InboxItem &item : *items) {
            if (item.kind == InboxItem::Kind::permission)
                listed.insert(item.id);
        }
    }
    QList<PermissionRecord> outside;
    for (const PermissionRecord &record : state.permissions.history) {
        if (!listed.contains(inboxKey(record)))
            outside.append(record);
    }
    return outside;
}

// ---- Answering ----

QCoro::Task<> FeedPermissions::answer(QString job, RunnerPermission::Decision decision, std::optional<QString> message,
                                      std::optional<QString> expecting)
{
    const Runner runner = m_source.requireRunner(QStringLiteral("Set the runner's URL in Settings to answer it."));
    const auto extras = m_store.state().permissions.extras.constFind(job);
    std::optional<RunnerPermission> pending;
    if (extras != m_store.state().permissions.extras.cend())
        pending = extras->permission;
    // An answer already on its way counts as given: a second click sends nothing.
    if (pending && m_answeringPermissions.contains(job + u'/' + pending->id))
        pending.reset();
    // A caller that named a request learns by an exception that it is gone, while one that named
    // none ends quietly. A request already being answered takes the same path, since `pending` was
    // reset above.
    if (!pending) {
        if (!expecting)
            co_return;
        throw RunnerError(QStringLiteral("It isn't waiting for your OK any more."));
    }
    // A decision made about p1 must not be sent for p2, which may have taken its place since the
    // user looked.
    if (expecting && *expecting != pending->id)
        throw RunnerError(QStringLiteral("It asks something else now."));

    const QString pendingID = pending->id;
    const QString recordID = job + u'/' + pendingID;
    PermissionAnswerBody body;
    body.id = pendingID;
    body.decision = decision;
    body.message = message;

    QPointer<FeedPermissions> self(this);
    const qint64 changes = m_source.runnerChanges();
    // Entered before the first wait, so that an overlapping call finds it. Success and failure
    // must both remove it, or the request could not be answered again.
    m_answeringPermissions.insert(recordID);
    Job answered;
    try {
        QCoro::Task<Job> sending = runner.answerPermission(job, std::move(body));
        answered = co_await std::move(sending);
    } catch (...) {
        // The extras and the history are untouched at this point, so after a failure the request
        // is still pending and can be answered once more.
        if (self)
            self->m_answeringPermissions.remove(recordID);
        throw;
    }
    if (!self)
        co_return;
    // Comes before the runner check, so the id does not stay behind when the feed has moved to
    // another runner.
    m_answeringPermissions.remove(recordID);
    if (m_source.runnerChanges() != changes)
        co_return; // the answer belongs to a runner the feed no longer follows

    // Events may have changed everything while the runner answered: look it all up again.
    if (const std::optional<qsizetype> at = permissionRecordAt(recordID)) {
        // The record gets its answer before the extras are cleared: clearing syncs the history,
        // which would close a still open record without an answer.
        PermissionRecord answeredRecord = m_store.state().permissions.history.at(*at);
        answeredRecord.done = m_source.now();
        answeredRecord.answer = answerText(decision);
        changeRecord(*at, std::move(answeredRecord));
    }
    const auto now = m_store.state().permissions.extras.constFind(job);
    // If the job already asks something new, that request stays. The entry is copied because
    // setExtrasEntry writes to the hash `now` points into.
    if (now != m_store.state().permissions.extras.cend() && now->permission && now->permission->id == pendingID) {
        RunnerJobExtras cleared = *now;
        cleared.permission.reset();
        setExtrasEntry(job, std::move(cleared));
    }
    m_putJob(answered);
}

// ---- Publishing ----

QByteArray FeedPermissions::publishText(const QString &job, const QString &action, const QString &signedAt)
{
    // The signature covers exactly these bytes, so order and separators must match what the
    // receiver checks. The time has to be the same string the approval carries, not one formatted
    // again.
    return MacDevice::publishTag() + job.toUtf8() + '\n' + action.toUtf8() + '\n' + signedAt.toUtf8();
}

QCoro::Task<QUrl> FeedPermissions::publishJob(QString job, QString action)
{
    const Runner runner = m_source.requireRunner(QStringLiteral("Set the runner's URL in Settings to publish it."));
    QPointer<FeedPermissions> self(this);
    QPointer<MacDevice> device(&m_device);
    const qint64 changes = m_source.runnerChanges();

    QCoro::Task<QString> asking = device->approvalDeviceID(runner);
    const QString deviceID = co_await std::move(asking);
    // There is no URL to return yet, so the task ends with Cancelled. The device is checked as
    // well, because it is needed again for signing.
    if (!self || !device)
        throw Cancelled();
    Approval approval;
    approval.device = deviceID;
    approval.action = action;
    // Stamped once the device id is there, so that waiting for it does not age the approval.
    approval.signedAt = formatInternetDate(m_source.now());
    QCoro::Task<QString> signing = device->sign(publishText(job, action, approval.signedAt));
    approval.signature = co_await std::move(signing);
    if (!self)
        throw Cancelled();

    QCoro::Task<QUrl> publishing = runner.publishJob(job, approval);
    const QUrl url = co_await std::move(publishing);
    // The job has been published by now, so the caller gets the URL even if the feed is gone or
    // follows another runner; only the row is left alone.
    if (!self || m_source.runnerChanges() != changes)
        co_return url;
    // Looked up after the waits, as rows may have moved meanwhile. A job that has left the rows is
    // not put back.
    const std::optional<qsizetype> row = m_store.rowOf(job);
    if (row) {
        Job published = m_store.jobs().at(*row);
        published.published = url.toString(QUrl::FullyEncoded);
        // Both counts come from the row as held now, and the error of an earlier attempt is
        // cleared with them.
        published.pushed = published.commits;
        published.publishError.reset();
        m_putJob(published);
    }
    co_return url;
}

} // namespace talvo

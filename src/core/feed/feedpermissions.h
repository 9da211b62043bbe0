#pragma once

// The permission requests of the jobs' agents: their history, kept in step with the jobs'
// extras, the user's answers, and publishing a job's work with this computer's approval.

#include "core/feed/feedstate.h"
#include "core/feed/runnersource.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>

namespace talvo {

class FeedStore;
class MacDevice;

class FeedPermissions : public QObject
{
    Q_OBJECT
public:
    // Where a job the runner answered with goes: into the mirror, with its notifications.
    using PutJob = std::function<void(const Job &job)>;

    FeedPermissions(FeedStore &store, const RunnerSource &source, MacDevice &device, PutJob putJob,
                    QObject *parent = nullptr);

    // Each write of the extras brings the history in line in the same change: a record for
    // every pending request, and the records whose request is no longer pending closed.
    void setExtras(QHash<QString, RunnerJobExtras> extras);
    void setExtrasEntry(const QString &job, RunnerJobExtras extras);
    // False when the job had no extras.
    bool dropExtras(const QString &job);
    void setHistory(QList<PermissionRecord> history);

    // Puts the open record with this id off for an hour; nothing reaches the runner.
    void snooze(const QString &id);
    // The records, in history order, whose request the inbox does not list as an item.
    QList<PermissionRecord> recordsOutsideInbox() const;
    static QList<PermissionRecord> recordsOutsideInbox(const FeedState &state);
    // Answers the job's pending request. `expecting`: the request the user saw; without it
    // an answer to nothing pending does nothing.
    QCoro::Task<> answer(QString job, RunnerPermission::Decision decision, std::optional<QString> message,
                         std::optional<QString> expecting);
    // Publishes the job's work with an approval signed by this computer; returns its address.
    QCoro::Task<QUrl> publishJob(QString job, QString action);
    // The text this computer signs to approve publishing.
    static QByteArray publishText(const QString &job, const QString &action, const QString &signedAt);

Q_SIGNALS:
    // Told through the store, after the edit's areas. The history is told by the store's
    // permission rows.
    void extrasChanged();

private:
    void tellExtras();
    void changeRecord(qsizetype at, PermissionRecord record);
    void syncPermissionHistory();
    void syncPermissionHistory(const QString &job); // the same, for one entry of the extras
    void addPermissionRecord(const QString &job, const RunnerPermission &permission);
    void closePermissionRecords(const QString &job);
    void indexPermissionHistory();
    std::optional<qsizetype> permissionRecordAt(const QString &id);

    FeedStore &m_store;
    const RunnerSource &m_source;
    MacDevice &m_device;
    PutJob m_putJob;
    // Where the history's records are, so that one job's extras are synced without a walk
    // over all jobs: record id -> position, and job -> positions of its records not done.
    // The history only grows here; the index is rebuilt when it was replaced as a whole.
    QHash<QString, qsizetype> m_permissionAt;
    QHash<QString, QList<qsizetype>> m_openPermissions;
    qsizetype m_permissionsIndexed = 0;
    const PermissionRecord *m_permissionsData = nullptr; // the list the index was made for
    QSet<QString> m_answeringPermissions; // record ids whose answer is on its way
};

} // namespace talvo

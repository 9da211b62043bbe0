#pragma once

// The runner's answers kept on disk, so that the next launch shows them before the runner
// is reached. The file holds the runner's raw objects; only a record the runner has changed
// since it answered has its own fields written again, so what the file keeps beside them (a
// job's extras, an inbox item's words) stays as the runner wrote it.

#include "core/feed/feedstore.h"
#include "core/records/api/conversation.h"
#include "core/records/api/jobextras.h"
#include "core/records/coding/jsonview.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/job.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace talvo {

class KeptAnswers
{
public:
    // The raw answers written for the next launch.
    struct Kept
    {
        QString url;
        QByteArray jobs;
        std::optional<QByteArray> inbox;
        std::optional<QByteArray> conversations;
        bool operator==(const Kept &) const = default;
    };

    // The answers read back, decoded; an inbox or conversation list that does not read is
    // left out, and the jobs still serve.
    struct Restored
    {
        PreparedJobs jobs;
        QHash<QString, RunnerJobExtras> extras;
        std::optional<QList<InboxItem>> inbox;
        QHash<QString, InboxWords> words;
        std::optional<QList<RunnerConversation>> conversations;
    };

    // "Talvo/runner-feed.json" in the user's cache folder; none without a cache folder.
    KeptAnswers();

    const QString &file() const { return m_file; }
    void setFile(QString file) { m_file = std::move(file); }

    // Encodes and writes on a thread of its own; the task ends once the file is written.
    // Failures are logged: the next launch then waits for the runner. A keep asked for
    // later, or a forget, supersedes one still under way, which then writes nothing.
    QCoro::Task<> keep(Kept kept) const;
    // Writes at once, on the calling thread: before quitting, when no thread is waited for.
    void keepNow(const Kept &kept) const;
    // `base` brought up to the records held now, in their order: an object whose record is
    // unchanged stays as the runner wrote it, a changed one gets the record's fields written
    // over its own, a record it lacks is written whole and an object whose record has gone is
    // left out. The inbox and the conversations follow only when `base` keeps them.
    static Kept brought(Kept base, const JobRows &jobs, const QList<InboxItem> &inbox,
                        const QList<RunnerConversation> &conversations);
    // What the file keeps for the runner at `url` (white space counts); none without a file.
    // Throws a DecodeError for a file that does not read, or that is another runner's: the
    // caller forgets it unless a newer one has been kept since. Safe on any thread.
    std::optional<Restored> read(const QString &url) const;
    // Takes effect at once, and no write still under way brings the file back.
    void forget() const;

private:
    struct Writes;
    // Writes `kept` unless a newer keep or a forget was asked for since `ticket`.
    static void write(const Kept &kept, const QString &file, Writes &writes, quint64 ticket);

    QString m_file;
    // Shared by the copies that read on other threads, so that every copy takes turns.
    std::shared_ptr<Writes> m_writes;
};

// The kept file's one JSON object: the answers as Base64 text.
void decodeJson(const QJsonValue &json, KeptAnswers::Kept &value);
void decodeJson(const JsonView &json, KeptAnswers::Kept &value);
QJsonValue encodeJson(const KeptAnswers::Kept &value);

} // namespace talvo

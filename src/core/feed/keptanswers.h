#pragma once

// The runner's answers kept on disk, so that the next launch shows them before the runner
// is reached. The file holds the raw answer bytes, never values encoded again.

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
    // What the file keeps for the runner at `url` (white space counts); none without a file.
    // Throws a DecodeError for a file that does not read, or that is another runner's: the
    // caller forgets it unless a newer one has been kept since. Safe on any thread.
    std::optional<Restored> read(const QString &url) const;
    // Takes effect at once, and no write still under way brings the file back.
    void forget() const;

private:
    struct Writes;

    QString m_file;
    // Shared by the copies that read on other threads, so that every copy takes turns.
    std::shared_ptr<Writes> m_writes;
};

// The kept file's one JSON object: the answers as Base64 text.
void decodeJson(const QJsonValue &json, KeptAnswers::Kept &value);
void decodeJson(const JsonView &json, KeptAnswers::Kept &value);
QJsonValue encodeJson(const KeptAnswers::Kept &value);

} // namespace talvo

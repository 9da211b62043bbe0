// The runner's answers kept on disk, so that the next launch shows them before the runner
// is reached. The file holds the raw answer bytes, never values encoded again.
#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/records/api/conversation.h"
#include "core/records/coding/fields.h"

#include <QFile>
#include <QFileInfo>

namespace talvo {

// A missing or null "inbox" or "conversations" is absent, and an absent one is left out.
const auto keptFields = recordFields<RunnerFeed::Kept>(
    field("url", &RunnerFeed::Kept::url), field("jobs", &RunnerFeed::Kept::jobs),
    field("inbox", &RunnerFeed::Kept::inbox), field("conversations", &RunnerFeed::Kept::conversations));
TALVO_JSON_FROM_FIELDS(RunnerFeed::Kept, keptFields)

namespace {

// Far above what a job list of 50 and 200 conversations come to.
constexpr qint64 keptFileLimit = 32 * 1024 * 1024;

} // namespace

void RunnerFeed::keepAnswers(const Kept &kept)
{
    try {
        if (m_keptFile.isEmpty())
            throw Error(QStringLiteral("There is no cache folder to keep them in."));
        makePrivateFolder(QFileInfo(m_keptFile).path());
        writePrivateFileAtomically(serializeJson(encodeJson(kept)), m_keptFile);
    } catch (const Error &error) {
        Logger::runner().log(u"error",
                             QStringLiteral("keeping the runner's answers for the next launch failed: ") + error.sentence());
    }
}

bool RunnerFeed::loadKeptAnswers(const QString &url)
{
    if (m_keptFile.isEmpty())
        return false;
    // One byte over the limit tells an oversized file from one that just fits.
    const std::optional<PrivateFile> file = readPrivateFile(m_keptFile, keptFileLimit + 1);
    if (!file)
        return false;
    const auto forget = [this] {
        QFile::remove(m_keptFile);
        return false;
    };

    Kept kept;
    try {
        if (file->bytes.size() > keptFileLimit)
            throw DecodeError(QStringLiteral("the file is too large"));
        kept = fromJson<Kept>(file->bytes);
    } catch (const Error &) {
        return forget();
    }
    // Answers of another runner must never show as this one's; white space counts.
    if (kept.url != url)
        return forget();

    QList<Job> jobs;
    QHash<QString, RunnerJobExtras> extras;
    try {
        const JsonDocument document(kept.jobs);
        jobs = fromJson<QList<Job>>(document.root());
        extras = RunnerJobExtras::decodeByID(document.root());
    } catch (const Error &) {
        return forget();
    }
    setJobs(std::move(jobs));
    setExtras(std::move(extras));

    if (kept.inbox) {
        try {
            QList<InboxItem> items = InboxItem::decodeList(*kept.inbox);
            setInbox(std::move(items));
            setInboxWords(InboxWords::decodeByID(*kept.inbox));
        } catch (const Error &) {
            // The jobs still serve; the inbox stays as it was.
        }
    }

    // Only the runner on this computer lists its conversations to the feed.
    if (state().runner.local && kept.conversations) {
        try {
            m_conversations->apply(fromJson<QList<RunnerConversation>>(*kept.conversations));
        } catch (const Error &) {
            // The conversation list stays as it was.
        }
    }

    setShowingKept(true);
    return true;
}

} // namespace talvo

#include "core/feed/keptanswers.h"

#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/records/coding/fields.h"
#include "core/records/coding/jsonview.h"

#include <QFile>
#include <QFileInfo>

namespace talvo {

// A missing or null "inbox" or "conversations" is absent, and an absent one is left out.
const auto keptFields = recordFields<KeptAnswers::Kept>(
    field("url", &KeptAnswers::Kept::url), field("jobs", &KeptAnswers::Kept::jobs),
    field("inbox", &KeptAnswers::Kept::inbox), field("conversations", &KeptAnswers::Kept::conversations));
TALVO_JSON_FROM_FIELDS(KeptAnswers::Kept, keptFields)

namespace {

// Far above what a job list of 50 and 200 conversations come to.
constexpr qint64 keptFileLimit = 32 * 1024 * 1024;

QString defaultFile()
{
    try {
        return cacheFolder() + QStringLiteral("/runner-feed.json");
    } catch (const Error &) {
        return {}; // writing it then fails with a logged sentence; nothing is restored
    }
}

} // namespace

KeptAnswers::KeptAnswers()
    : m_file(defaultFile())
{
}

void KeptAnswers::keep(const Kept &kept) const
{
    try {
        if (m_file.isEmpty())
            throw Error(QStringLiteral("There is no cache folder to keep them in."));
        makePrivateFolder(QFileInfo(m_file).path());
        writePrivateFileAtomically(serializeJson(encodeJson(kept)), m_file);
    } catch (const Error &error) {
        Logger::runner().log(u"error",
                             QStringLiteral("keeping the runner's answers for the next launch failed: ") + error.sentence());
    }
}

void KeptAnswers::forget() const
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

std::optional<KeptAnswers::Restored> KeptAnswers::read(const QString &url) const
{
    if (m_file.isEmpty())
        return std::nullopt;
    // One byte over the limit tells an oversized file from one that just fits.
    const std::optional<PrivateFile> file = readPrivateFile(m_file, keptFileLimit + 1);
    if (!file)
        return std::nullopt;
    if (file->bytes.size() > keptFileLimit)
        throw DecodeError(QStringLiteral("the file is too large"));

    const Kept kept = fromJson<Kept>(file->bytes);
    // Answers of another runner must never show as this one's.
    if (kept.url != url)
        throw DecodeError(QStringLiteral("the answers are another runner's"));
    Restored restored;
    // One parse serves the jobs and their extras.
    const JsonDocument document(kept.jobs);
    restored.jobs = fromJson<QList<Job>>(document.root());
    restored.extras = RunnerJobExtras::decodeByID(document.root());

    if (kept.inbox) {
        try {
            restored.inbox = InboxItem::decodeList(*kept.inbox);
            restored.words = InboxWords::decodeByID(*kept.inbox);
        } catch (const Error &) {
            restored.inbox.reset(); // the jobs still serve
        }
    }
    if (kept.conversations) {
        try {
            restored.conversations = fromJson<QList<RunnerConversation>>(*kept.conversations);
        } catch (const Error &) {
            // The conversation list stays as it was.
        }
    }
    return restored;
}

} // namespace talvo

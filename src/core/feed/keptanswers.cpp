#include "core/feed/keptanswers.h"

#include "core/feed/feedstore.h"
#include "core/platform/logger.h"
#include "core/platform/offthread.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/records/coding/fields.h"
#include "core/records/coding/jsonview.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <future>
#include <mutex>

namespace talvo {

// A missing or null "inbox" or "conversations" is absent, and an absent one is left out.
const auto keptFields = recordFields<KeptAnswers::Kept>(
    field("url", &KeptAnswers::Kept::url), field("jobs", &KeptAnswers::Kept::jobs),
    field("inbox", &KeptAnswers::Kept::inbox), field("conversations", &KeptAnswers::Kept::conversations));
TALVO_JSON_FROM_FIELDS(KeptAnswers::Kept, keptFields)

namespace {

// Far above what a job list of 50 and 200 conversations come to.
constexpr qint64 keptFileLimit = 32 * 1024 * 1024;

// `raw`, a JSON array of the runner's objects, brought up to `held` (see KeptAnswers::brought).
template<class Record, class Held>
QByteArray broughtList(const QByteArray &raw, const Held &held)
{
    QHash<QString, QJsonObject> written;
    try {
        const QJsonArray objects = parseJson(raw).toArray();
        for (const QJsonValue &value : objects) {
            const QJsonObject object = value.toObject();
            const QString id = object.value(QLatin1StringView("id")).toString();
            if (!id.isEmpty() && !written.contains(id))
                written.insert(id, object);
        }
    } catch (const DecodeError &) {
        // Nothing of the runner's to keep: every record is written whole.
    }
    QJsonArray list;
    for (const Record &record : held) {
        const QJsonObject now = encodeJson(record).toObject();
        const auto found = written.constFind(record.id);
        if (found == written.cend()) {
            list.append(now);
            continue;
        }
        QJsonObject object = *found;
        std::optional<Record> was;
        try {
            was = fromJson<Record>(QJsonValue(object));
        } catch (const DecodeError &) {
        }
        if (was == record) {
            list.append(object);
            continue;
        }
        if (was) {
            // Keys the old record wrote and the new one leaves out must go too.
            const QJsonObject old = encodeJson(*was).toObject();
            for (auto key = old.constBegin(); key != old.constEnd(); ++key)
                object.remove(key.key());
        }
        for (auto key = now.constBegin(); key != now.constEnd(); ++key)
            object.insert(key.key(), key.value());
        list.append(object);
    }
    return serializeJson(list);
}

QString defaultFile()
{
    try {
        return cacheFolder() + QStringLiteral("/runner-feed.json");
    } catch (const Error &) {
        return {}; // writing it then fails with a logged sentence; nothing is restored
    }
}

} // namespace

// The file's writes and removals take turns; only the newest one asked for touches the file.
struct KeptAnswers::Writes
{
    std::mutex turn;
    std::atomic<quint64> asked = 0;
};

void KeptAnswers::write(const Kept &kept, const QString &file, Writes &writes, quint64 ticket)
{
    try {
        if (file.isEmpty())
            throw Error(QStringLiteral("There is no cache folder to keep them in."));
        // Megabytes of Base64: encoded before the turn, so that a forget never waits for it.
        const QByteArray bytes = serializeJson(encodeJson(kept));
        const std::lock_guard<std::mutex> turn(writes.turn);
        if (writes.asked.load() != ticket)
            return;
        makePrivateFolder(QFileInfo(file).path());
        writePrivateFileAtomically(bytes, file);
    } catch (const Error &error) {
        Logger::runner().log(
            u"error", QStringLiteral("keeping the runner's answers for the next launch failed: ") + error.sentence());
    }
}

KeptAnswers::KeptAnswers()
    : m_file(defaultFile())
    , m_writes(std::make_shared<Writes>())
{
}

QCoro::Task<> KeptAnswers::keep(Kept kept) const
{
    const quint64 ticket = ++m_writes->asked;
    QCoro::Task<> writing = runOffThread<void>(
        [kept = std::move(kept), file = m_file, writes = m_writes, ticket] { write(kept, file, *writes, ticket); });
    co_await writing;
}

void KeptAnswers::keepNow(const Kept &kept) const { write(kept, m_file, *m_writes, ++m_writes->asked); }

KeptAnswers::Kept KeptAnswers::brought(Kept base, const JobRows &jobs, const QList<InboxItem> &inbox,
                                       const QList<RunnerConversation> &conversations)
{
    base.jobs = broughtList<Job>(base.jobs, jobs);
    if (base.inbox)
        base.inbox = broughtList<InboxItem>(*base.inbox, inbox);
    if (base.conversations)
        base.conversations = broughtList<RunnerConversation>(*base.conversations, conversations);
    return base;
}

void KeptAnswers::forget() const
{
    ++m_writes->asked;
    if (m_file.isEmpty())
        return;
    const std::lock_guard<std::mutex> turn(m_writes->turn);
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
    // One parse serves the jobs and their extras. The extras, the inbox and the
    // conversations are read beside the jobs, each side filling fields of its own.
    const JsonDocument document(kept.jobs);
    std::future<void> beside = std::async(std::launch::async, [&document, &kept, &restored] {
        // Made with the store's room, so the store never rehashes it.
        restored.extras = RunnerJobExtras::decodeByID(document.root(), FeedStore::roomFor(document.root().size()));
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
    });
    // Should the jobs not read, `beside` waits for its thread as it goes, before what it uses.
    restored.jobs = FeedStore::prepare(fromJson<JobRows>(document.root()));
    beside.get();
    return restored;
}

} // namespace talvo

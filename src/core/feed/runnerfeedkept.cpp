// The runner's answers kept on disk, so that the next launch shows them before the runner
// is reached. The file holds the raw answer bytes, never values encoded again.
#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/records/api/conversation.h"
#include "core/records/coding/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>

namespace talvo {

namespace {

// Far above what a job list of 50 and 200 conversations come to.
constexpr qint64 keptFileLimit = 32 * 1024 * 1024;

// Standard Base64 with "=" padding and nothing else: anything looser is not our file.
QByteArray decodeBase64(const QJsonValue &json)
{
    QString text;
    decodeJson(json, text);
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii || text.size() % 4 != 0)
        throw DecodeError(QStringLiteral("the text is not Base64"));
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding
                                                                       | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw DecodeError(QStringLiteral("the text is not Base64"));
    return std::move(decoded.decoded);
}

QJsonValue encodeBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

void decodeBytesField(const QJsonObject &object, QLatin1StringView key, std::optional<QByteArray> &value)
{
    const QJsonValue json = object.value(key);
    value.reset();
    if (json.isNull() || json.isUndefined())
        return;
    try {
        value = decodeBase64(json);
    } catch (DecodeError &error) {
        error.prependKey(key);
        throw;
    }
}

void decodeKept(const QJsonValue &json, RunnerFeed::Kept &kept)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    const QJsonObject object = json.toObject();
    std::optional<QByteArray> jobs;
    decodeBytesField(object, QLatin1StringView("jobs"), jobs);
    if (!jobs)
        throw DecodeError::missingKey(QLatin1StringView("jobs"));
    const QJsonValue url = object.value(QLatin1StringView("url"));
    if (url.isNull() || url.isUndefined())
        throw DecodeError::missingKey(QLatin1StringView("url"));
    try {
        decodeJson(url, kept.url);
    } catch (DecodeError &error) {
        error.prependKey(QLatin1StringView("url"));
        throw;
    }
    kept.jobs = std::move(*jobs);
    decodeBytesField(object, QLatin1StringView("inbox"), kept.inbox);
    decodeBytesField(object, QLatin1StringView("conversations"), kept.conversations);
}

// An absent answer is left out, not written as null.
QJsonValue encodeKept(const RunnerFeed::Kept &kept)
{
    QJsonObject object;
    object.insert(QLatin1StringView("url"), kept.url);
    object.insert(QLatin1StringView("jobs"), encodeBase64(kept.jobs));
    if (kept.inbox)
        object.insert(QLatin1StringView("inbox"), encodeBase64(*kept.inbox));
    if (kept.conversations)
        object.insert(QLatin1StringView("conversations"), encodeBase64(*kept.conversations));
    return object;
}

[[noreturn]] void failFolder(const QString &folder, const char *doing)
{
    const int code = errno > 0 ? errno : EIO;
    throw PosixError(code, QStringLiteral("Couldn't %1 the folder %2 (%3).")
                               .arg(QLatin1StringView(doing), folder, qt_error_string(code)));
}

// Creates the folder and its missing parents owner-only, and narrows it when it was there
// already with wider permissions.
void makePrivateFolder(const QString &folder)
{
    QStringList missing;
    for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path);) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString &path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            failFolder(path, "create");
    }
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        failFolder(folder, "restrict");
}

} // namespace

void RunnerFeed::keepAnswers(const Kept &kept)
{
    try {
        if (m_keptFile.isEmpty())
            throw Error(QStringLiteral("There is no cache folder to keep them in."));
        makePrivateFolder(QFileInfo(m_keptFile).path());
        writePrivateFileAtomically(serializeJson(encodeKept(kept)), m_keptFile);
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
        decodeKept(parseJson(file->bytes), kept);
    } catch (const Error &) {
        return forget();
    }
    // Answers of another runner must never show as this one's; white space counts.
    if (kept.url != url)
        return forget();

    QList<Job> jobs;
    try {
        jobs = fromJson<QList<Job>>(kept.jobs);
    } catch (const Error &) {
        return forget();
    }
    setJobs(std::move(jobs));
    setExtras(RunnerJobExtras::decodeByID(kept.jobs));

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
    if (m_local && kept.conversations) {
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

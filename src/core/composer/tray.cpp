/*
 * Collects what goes along with a message: screenshots, clipboard content and chosen files are
 * written into one private folder and listed as attachments. The attach coroutines gather the
 * content, leave encoding, copying and writing to another thread, then extend the list and clear
 * the problem, or set one on failure. The tray may be deleted while one of them waits, so each
 * keeps a QPointer to it and touches no member once that is null. The default constructor also
 * clears out old files.
 */
#include "core/composer/tray.h"

#include "core/platform/assign.h"
#include "core/platform/error.h"
#include "core/platform/offthread.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPointer>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace talvo {

namespace {

constexpr qint64 aDay = 86400;
// A file name of the folder is at most this many bytes: 255, less the room the private
// write's temporary name takes beside it ("." before, "." and a uuid after).
constexpr qsizetype longestName = 255 - 38;

std::optional<struct stat> linkStatus(const QString &path)
{
    // lstat describes a link itself and not its target, so a link to a folder fails the S_ISDIR
    // test in ownFolder. Any failure gives an empty result, not just a missing path.
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool ownFolder(const struct stat &status) { return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid(); }

// Removes `path`: a link or a file by itself, a folder of ours with what it holds. Links
// inside are unlinked, never followed; a folder of another user stays.
void removeEntry(const QString &path)
{
    const std::optional<struct stat> status = linkStatus(path);
    if (!status)
        return;
    if (S_ISDIR(status->st_mode)) {
        if (ownFolder(*status))
            QDir(path).removeRecursively();
        return;
    }
    ::unlink(QFile::encodeName(path).constData());
}

// The folder, made private when it is missing; a link or another user's folder is refused.
void prepareFolder(const QString &folder)
{
    if (const std::optional<struct stat> status = linkStatus(folder); status && !ownFolder(*status))
        throw Error(QStringLiteral("the attachments folder isn't yours."));
    makePrivateFolder(folder);
}

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `name` after `prefix`, cut to fit a file name; the extension stays where it can.
QString storedName(const QString &prefix, const QString &name)
{
    // Counted in UTF-8 bytes: a uuid and its dash take 37 of the 217, which leaves 180 for the
    // name.
    const qsizetype room = longestName - prefix.toUtf8().size();
    QString base = name;
    QString extension;
    const QString suffix = QFileInfo(name).suffix();
    // The part after the last dot counts as an extension when it has at most 16 characters and
    // something stands before the dot: "a.txt" keeps ".txt", while ".txt" is all base.
    if (!suffix.isEmpty() && suffix.size() <= 16 && suffix.size() < name.size() - 1) {
        extension = u'.' + suffix;
        base.chop(extension.size());
    }
    // Shortens the base from its end and measures again, since one character can take several
    // bytes. A surrogate pair goes as a whole, because half of one is not valid text.
    while (!base.isEmpty() && (base + extension).toUtf8().size() > room)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    QString whole = base + extension;
    // Matters when the extension alone exceeds the room. After a uuid prefix it has nothing to do:
    // 16 characters and the dot take at most 49 bytes of the 180.
    while (whole.toUtf8().size() > room)
        whole.chop(1);
    return prefix + whole;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Throwing, rather than returning empty bytes, keeps an attachment without a picture from
    // being written.
    if (image.isNull() || !QImageWriter(&buffer, "png").write(image))
        throw Error(QStringLiteral("the image couldn't be saved."));
    return bytes;
}

// The clipboard's picture, decoded within the caps; a null image when it holds none.
QImage clipboardImage(const QMimeData &data)
{
    const QStringList formats = data.formats();
    for (const QString &format : formats) {
        if (!format.startsWith(QStringLiteral("image/")))
            continue;
        QByteArray bytes = data.data(format);
        if (bytes.size() > Tray::largestClipboardImage)
            throw Error(QStringLiteral("the copied image is too large."));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The reader takes the size from the picture's header, so a small file that declares huge
        // dimensions is refused before it is decoded. The product is taken in 64 bits because two
        // int sides can overflow an int.
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > Tray::mostClipboardPixels)
            throw Error(QStringLiteral("the copied image is too large."));
        QImage image = reader.read();
        // A format that cannot be decoded gives way to the next one offered; one over a cap ends
        // the search with an error.
        if (!image.isNull())
            return image;
    }
    if (data.hasImage()) // a picture this process copied, already decoded
        return qvariant_cast<QImage>(data.imageData());
    return {};
}

} // namespace

QString Attachment::title() const
{
    switch (kind) {
    case Kind::screenshot:
        return QStringLiteral("Screenshot");
    case Kind::clipboardImage:
        return QStringLiteral("Clipboard image");
    case Kind::clipboardText:
        return QStringLiteral("Clipboard text");
    case Kind::file:
        break;
    }
    // A stored file is "<uuid>-<chosen name>": the name begins after the uuid's four dashes.
    QString rest = QFileInfo(file).fileName();
    QList<QString> pieces;
    // Splits at most five times, four dashes inside the uuid and one after it, so dashes in the
    // chosen name survive: "<uuid>-my-notes.txt" leaves "my-notes.txt".
    for (int split = 0; split < 5; ++split) {
        const qsizetype dash = rest.indexOf(u'-');
        if (dash < 0)
            break;
        pieces.append(rest.left(dash));
        rest = rest.mid(dash + 1);
    }
    pieces.append(rest);
    // Without empty pieces the last one is the name; "File" is left for a path that has no file
    // name.
    pieces.removeAll(QString());
    return pieces.isEmpty() ? QStringLiteral("File") : pieces.last();
}

Tray::Tray(QObject *parent)
    : QObject(parent)
{
    try {
        m_folder = macAttachmentsFolder();
        static std::once_flag cleaned;
        // The first tray of the process cleans, later ones skip it. An exception in here leaves
        // the flag unset, so the next tray tries again.
        std::call_once(cleaned, [this] {
            clean(m_folder, appSupportFolder() + QStringLiteral("/attachments"), QDateTime::currentDateTimeUtc());
        });
    } catch (const Error &) {
        // No data folder: every attach says so when it tries to write.
    }
    // Both functions share one grab, so that thaw undoes what freeze did, and they keep it alive
    // between them.
    auto grab = std::make_shared<ScreenGrab>();
    m_screens.freeze = [grab] { return grab->freeze(); };
    m_screens.thaw = [grab] { grab->thaw(); };
}

// Takes the folder as given and cleans nothing.
Tray::Tray(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

Tray::~Tray() = default;

void Tray::setItems(QList<Attachment> items)
{
    if (assign(m_items, std::move(items)))
        Q_EMIT itemsChanged();
}

void Tray::setPlace(std::optional<RunnerMac> place)
{
    if (assign(m_place, std::move(place)))
        Q_EMIT placeChanged();
}

void Tray::setMacs(QList<RunnerMac> macs)
{
    if (assign(m_macs, std::move(macs)))
        Q_EMIT macsChanged();
}

void Tray::setShares(QList<RunnerShares::Share> shares)
{
    if (assign(m_shares, std::move(shares)))
        Q_EMIT sharesChanged();
}

void Tray::setTasks(QList<QString> tasks)
{
    if (assign(m_tasks, std::move(tasks)))
        Q_EMIT tasksChanged();
}

void Tray::setProblem(std::optional<Problem> problem)
{
    if (assign(m_problem, std::move(problem)))
        Q_EMIT problemChanged();
}

void Tray::setCapturing(bool capturing)
{
    if (assign(m_capturing, capturing))
        Q_EMIT capturingChanged();
}

// The parameters are taken by value because the coroutine outlives the call's temporaries. Errors
// pass through to the awaiting method, which words them for the user.
QCoro::Task<> Tray::save(QByteArray bytes, Attachment::Kind kind, QString extension)
{
    QPointer<Tray> self(this);
    if (m_folder.isEmpty())
        throw Error(QStringLiteral("this computer has no folder for Talvo's files."));
    const QString prefix = kind == Attachment::Kind::screenshot ? QStringLiteral("screenshot-")
                                                                : QStringLiteral("clipboard-");
    // The name carries the first six digits of a fresh uuid, as in "screenshot-1a2b3c.png".
    const QString file = m_folder + u'/' + prefix + uuidText().left(6).toLower() + u'.' + extension;
    // Captures copies and not `this`, so the write can finish after the tray is gone.
    QCoro::Task<> writing = runOffThread<void>([folder = m_folder, bytes = std::move(bytes), file] {
        prepareFolder(folder);
        writePrivateFileAtomically(bytes, file);
    });
    co_await std::move(writing);
    if (!self)
        co_return;
    // The list is read after the wait; a copy taken before it would undo changes made in the
    // meantime.
    QList<Attachment> items = m_items;
    items.append({kind, file});
    setItems(std::move(items));
    setProblem(std::nullopt);
}

QCoro::Task<> Tray::attachScreenshot(const QObject *asker)
{
    // One capture at a time: a second request during a running one is dropped without a problem.
    if (m_capturing)
        co_return;
    QPointer<Tray> self(this);
    setCapturing(true);
    std::optional<QString> failure;
    try {
        QCoro::Task<> capturing = captureScreens(asker);
        co_await std::move(capturing);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    // The two failures differ: an error thrown during the capture is worded here, while missing
    // frames have already set their own problem in captureScreens.
    if (failure)
        setProblem(Problem::other(QStringLiteral("Talvo couldn't capture the screen: ") + *failure, asker));
    // Reached after success, a cancelled pick and a failure alike; a flag left set would block
    // later screenshots.
    setCapturing(false);
}

QCoro::Task<> Tray::captureScreens(const QObject *asker)
{
    QPointer<Tray> self(this);
    // A copy keeps the functions alive across the waits, even when the tray is deleted meanwhile.
    const Screens screens = m_screens;
    if (!screens.freeze || !screens.pick)
        co_return;
    // The windows come back whichever way the capture ends.
    const std::shared_ptr<void> thawing(nullptr, [thaw = screens.thaw](void *) {
        // A shared_ptr runs its deleter for a null pointer too, which a unique_ptr would not. It
        // therefore runs at each later co_return and when an exception leaves the coroutine.
        if (thaw)
            thaw();
    });
    QCoro::Task<QList<ScreenFrame>> freezing = screens.freeze();
    const QList<ScreenFrame> frames = co_await std::move(freezing);
    if (!self)
        co_return;
    if (frames.isEmpty()) {
        setProblem(Problem::screenRecording(asker));
        co_return;
    }
    QCoro::Task<std::optional<ScreenPick>> picking = screens.pick(frames);
    const std::optional<ScreenPick> pick = co_await std::move(picking);
    // No pick means that the user chose nothing, so the capture ends without a problem.
    if (!self || !pick)
        co_return;
    // Checked before the index is used below; the error becomes a problem in attachScreenshot.
    if (pick->screen < 0 || pick->screen >= frames.size())
        throw Error(QStringLiteral("that screen isn't there any more."));
    // The lambda owns its pick and frame, so cropping and encoding need nothing from this
    // coroutine.
    QCoro::Task<QByteArray> encoding =
        runOffThread<QByteArray>([pick = *pick, frame = frames[pick->screen]] { return pngBytes(pick.crop(frame)); });
    QByteArray bytes = co_await std::move(encoding);
    if (!self)
        co_return;
    QCoro::Task<> saving = save(std::move(bytes), Attachment::Kind::screenshot, QStringLiteral("png"));
    co_await std::move(saving);
}

QCoro::Task<> Tray::attachClipboard(const QObject *asker)
{
    QPointer<Tray> self(this);
    std::optional<QString> failure;
    try {
        // `data` belongs to the clipboard and may go when its content changes, so it is used up
        // before the first wait.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const QString text = data ? data->text() : QString();
        // Text wins when the clipboard offers both; blank text lets the image be tried.
        if (!text.trimmed().isEmpty()) {
            if (text.size() > longestClipboardText)
                throw Error(QStringLiteral("the copied text is too long."));
            QCoro::Task<> saving = save(text.toUtf8(), Attachment::Kind::clipboardText, QStringLiteral("txt"));
            co_await std::move(saving);
            co_return;
        }
        const QImage image = data ? clipboardImage(*data) : QImage();
        if (image.isNull()) {
            setProblem(Problem::other(QStringLiteral("The clipboard has no text or image to attach."), asker));
            co_return;
        }
        // Shrunk to the same longest side as a screenshot before it is encoded.
        QCoro::Task<QByteArray> encoding = runOffThread<QByteArray>([image] { return pngBytes(fittedImage(image)); });
        QByteArray bytes = co_await std::move(encoding);
        if (!self)
            co_return;
        QCoro::Task<> saving = save(std::move(bytes), Attachment::Kind::clipboardImage, QStringLiteral("png"));
        co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (self && failure)
        setProblem(Problem::other(QStringLiteral("Talvo couldn't attach the clipboard: ") + *failure, asker));
}

QCoro::Task<> Tray::attachFiles(const QObject *asker)
{
    QPointer<Tray> self(this);
    if (!m_chooseFiles)
        co_return;
    QCoro::Task<QList<QString>> choosing = m_chooseFiles();
    QList<QString> chosen = co_await std::move(choosing);
    // A chooser closed without a choice changes nothing, not even an earlier problem.
    if (!self || chosen.isEmpty())
        co_return;
    QCoro::Task<> copying = attachPaths(std::move(chosen), asker);
    co_await std::move(copying);
}

QCoro::Task<> Tray::attachPaths(QList<QString> paths, const QObject *asker)
{
    QPointer<Tray> self(this);
    if (paths.isEmpty())
        co_return;
    std::optional<QString> failure;
    for (const QString &path : std::as_const(paths)) {
        // The uuid keeps two files of the same name apart; title() strips it again for display.
        const QString file = m_folder + u'/' + storedName(uuidText().toUpper() + u'-', QFileInfo(path).fileName());
        try {
            // Tested inside the try, so a missing folder is reported in the same way as a failed
            // copy.
            if (m_folder.isEmpty())
                throw Error(QStringLiteral("this computer has no folder for Talvo's files."));
            QCoro::Task<> copying = runOffThread<void>([folder = m_folder, path, file] {
                prepareFolder(folder);
                writePrivateFileAtomically(readChosenFile(path, Tray::largestFile), file);
            });
            co_await std::move(copying);
        } catch (const std::exception &error) {
            failure = problemSentence(error);
        }
        // Must come before the next round, which reads m_folder.
        if (!self)
            co_return;
        // The first failure ends the run: files copied before it stay attached, and those after it
        // are not tried.
        if (failure)
            break;
        QList<Attachment> items = m_items;
        items.append({Attachment::Kind::file, file});
        setItems(std::move(items));
    }
    if (failure)
        setProblem(Problem::other(QStringLiteral("Talvo couldn't attach the file: ") + *failure, asker));
    else
        setProblem(std::nullopt);
}

void Tray::remove(const Attachment &attachment)
{
    const Attachment gone = attachment; // it may be one of the items that go
    QList<Attachment> items = m_items;
    // Equal entries go together, since they name the same file. The list changes before the file
    // is unlinked, so a handler of itemsChanged does not find an item whose file has just gone.
    items.removeAll(gone);
    setItems(std::move(items));
    ::unlink(QFile::encodeName(gone.file).constData());
}

std::optional<QString> Tray::attachmentNote() const
{
    if (m_items.isEmpty())
        return std::nullopt;
    const qsizetype shots = std::count_if(m_items.cbegin(), m_items.cend(), [](const Attachment &item) {
        return item.kind == Attachment::Kind::screenshot;
    });
    QList<QString> parts;
    if (shots == 1)
        parts.append(QStringLiteral("a screenshot"));
    else if (shots > 1)
        parts.append(QString::number(shots) + QStringLiteral(" screenshots"));
    // Everything that is not a screenshot shares one phrase: two screenshots and a copied text
    // give "(The user attached 2 screenshots and what they copied.)".
    if (shots < m_items.size())
        parts.append(QStringLiteral("what they copied"));
    return QStringLiteral("(The user attached ") + parts.join(QStringLiteral(" and ")) + QStringLiteral(".)");
}

QList<QString> Tray::attachmentPaths() const
{
    QList<QString> paths;
    paths.reserve(m_items.size());
    for (const Attachment &item : m_items)
        paths.append(item.file);
    return paths;
}

void Tray::clean(const QString &folder, const QString &oldFolder, const QDateTime &now)
{
    // The old folder goes whatever its age; the limit of one day below applies to `folder`.
    removeEntry(oldFolder);
    const std::optional<struct stat> status = linkStatus(folder);
    // Stops at a link or another user's folder, so that nothing is removed through it.
    if (!status || !ownFolder(*status))
        return;
    const qint64 cutoff = now.toSecsSinceEpoch() - aDay;
    // Hidden brings in names that begin with a dot, such as a private write's temporary file;
    // System brings in broken links.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        const std::optional<struct stat> entry = linkStatus(path);
        // An entry whose status cannot be read counts as just modified and stays. The comparison
        // is strict, so one exactly 86400 seconds old stays as well.
        const qint64 modified = entry ? qint64(entry->st_mtim.tv_sec) : now.toSecsSinceEpoch();
        if (modified < cutoff)
            removeEntry(path);
    }
}

} // namespace talvo

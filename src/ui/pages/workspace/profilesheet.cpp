/*
 * Lets the user edit a name and picture in a sheet and hands both to the profile when saved. Until
 * then the edits live in the name field and m_image. A chosen, pasted or removed picture ends in
 * setImage(), and refresh() redraws the sheet from the current state. Choices and pastes finish
 * later, so each carries the value m_pictureTurn had when it began and is dropped if that number
 * has moved on. Clipboard data is copied out on the main thread, then decoded on another.
 */
#include "ui/pages/workspace/profilesheet.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/filetype.h"
#include "core/platform/logger.h"
#include "core/platform/offthread.h"
#include "core/sphere/profile.h"
#include "core/sphere/sheetrules.h"
#include "core/sphere/squarepng.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/personpicture.h"
#include "ui/design/wholepaste.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/picturewell.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

namespace {

// The picture well: the person's round picture, pressed to choose another.
class PictureButton : public ControlButton
{
public:
    PictureButton(PersonPicture *picture, QWidget *parent)
        : ControlButton(parent)
    {
        setFixedSize(ProfileSheet::pictureSize, ProfileSheet::pictureSize);
        setCursor(Qt::PointingHandCursor);
        picture->setParent(this);
        // Without this the picture, a child covering the whole button, would take the clicks and
        // the context menu request meant for the button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setFixedSize(size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), ProfileSheet::pictureSize / 2.0);
    }
};

// What the clipboard offers as a picture, taken from it on the main thread: image data, a
// picture this process copied (already decoded), and local files.
struct OfferedPicture
{
    QList<QByteArray> encoded;
    QImage decoded;
    QStringList files;
};

// Copies out everything the reading thread will need, because the clipboard's QMimeData belongs to
// the main thread and may be replaced while the read is under way.
OfferedPicture offeredPicture(const QMimeData &data)
{
    OfferedPicture offered;
    for (const QString &format : data.formats()) {
        if (format.startsWith(QStringLiteral("image/")))
            offered.encoded.append(data.data(format));
    }
    // Asked only without image data: Qt would decode that data here, on the main thread.
    if (offered.encoded.isEmpty() && data.hasImage())
        offered.decoded = qvariant_cast<QImage>(data.imageData());
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            offered.files.append(url.toLocalFile());
    }
    return offered;
}

// The offered picture, decoded; its files read. Off the main thread: a file may hold 64 MB.
std::optional<QImage> readPicture(const OfferedPicture &offered)
{
    // Tries the sources in a fixed order: image bytes, then the decoded image, then files. An
    // entry that fails to decode is passed over, so a copied text file followed by a photo still
    // gives the photo.
    for (const QByteArray &bytes : offered.encoded) {
        if (std::optional<QImage> image = decodePicture(bytes))
            return image;
    }
    if (!offered.decoded.isNull())
        return offered.decoded;
    for (const QString &file : offered.files) {
        if (std::optional<QImage> image = readPictureFile(file))
            return image;
    }
    return std::nullopt;
}

// Touched only on the main thread, before the read starts and after it has come back, so it needs
// no lock.
int g_picturesBeingRead = 0;

// Reads the offered picture on a thread of its own and hands it over back on this one.
QCoro::Task<> readPictureThen(OfferedPicture offered, std::function<void(std::optional<QImage>)> done)
{
    ++g_picturesBeingRead;
    // Runs when the coroutine ends, also by an exception. The count drops only after `done` has
    // returned, so at zero every finished read has already been delivered.
    const auto ended = qScopeGuard([] { --g_picturesBeingRead; });
    QCoro::Task<std::optional<QImage>> reading =
        runOffThread<std::optional<QImage>>([offered = std::move(offered)] { return readPicture(offered); });
    done(co_await std::move(reading));
}

// Whether the clipboard looks like it holds a picture, without reading it: image data, or a
// local file whose name is a picture's.
bool offersPicture(const QMimeData *data)
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    if (data->hasImage() || std::any_of(formats.cbegin(), formats.cend(), [](const QString &format) {
            return format.startsWith(QStringLiteral("image/"));
        }))
        return true;
    const QList<QUrl> urls = data->urls();
    // Judged by name alone: a text file called photo.png counts as a picture here, and the paste
    // then ends in the "no image" sentence once its bytes fail to decode.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        return url.isLocalFile() && mimeTypeByName(url.toLocalFile()).name().startsWith(QStringLiteral("image/"));
    });
}

} // namespace

// `close` is copied into the base class before being moved into m_close; bases are initialised
// first, so both hold a usable function. Without a picker passed in, the system's file dialog is
// used.
ProfileSheet::ProfileSheet(Profile &profile, std::function<void()> close, QWidget *parent, PicturePicker picker)
    : WorkspaceSheet(tr("Your name and picture"), close, parent, sheetWidth)
    , m_profile(profile)
    , m_close(std::move(close))
    , m_picker(picker ? std::move(picker) : PicturePicker([](QWidget *host, std::function<void(QImage)> picked) {
        pickPictureFile(host, tr("Choose a picture"), [picked = std::move(picked)](std::optional<QImage> image) {
            // A chosen file that holds no picture changes nothing in the sheet and shows no
            // sentence.
            if (image)
                picked(std::move(*image));
        });
    }))
    , m_image(profile.picture())
    , m_picture(new PersonPicture(QString(), std::nullopt, pictureSize))
    , m_badge(new PictureBadge(this))
    , m_name(new QLineEdit(this))
    , m_problemLabel(sheetLabel({}, 12, QFont::Normal, Palette::errorText, this))
    , m_save(new CapsuleButton(this))
{
    // Made here and not in the initialiser list because it takes over m_picture, which was created
    // without a parent and becomes the button's child.
    m_pictureButton = new PictureButton(m_picture, this);
    column()->addSpacing(8);
    column()->addWidget(sheetLabel(tr("How Talvo shows you. Teammates in your Talvosphere see the name you give; "
                                      "your picture stays on this computer."),
                                   14, QFont::Normal, Palette::textTertiary, this));
    column()->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new PicturePlace(m_pictureButton, m_badge, pictureSize, this), 0, Qt::AlignBottom);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(8);
    nameColumn->addWidget(sheetLabel(tr("Name"), 13, QFont::Medium, Palette::white80, this));
    auto *nameFrame = new ModalField(this);
    auto *nameLayout = new QHBoxLayout(nameFrame);
    nameLayout->setContentsMargins(14, 0, 14, 0);
    m_name->setFrame(false);
    m_name->setFont(systemFont(14));
    m_name->setAccessibleName(tr("Name"));
    // The same name shownName() falls back to, so an empty field shows what the picture is drawn
    // for.
    m_name->setPlaceholderText(Profile::systemFullName());
    QPalette colours = m_name->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_name->setPalette(colours);
    nameLayout->addWidget(m_name);
    nameColumn->addWidget(nameFrame);
    row->addLayout(nameColumn, 1);
    column()->addLayout(row);

    m_problemLabel->setContentsMargins(0, 16, 0, 0);
    column()->addWidget(m_problemLabel);
    column()->addSpacing(24);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    m_save->setText(tr("Save"));
    saveRow->addWidget(m_save);
    column()->addLayout(saveRow);

    // Cut here as well, since setText() does not emit textEdited and nameEdited() therefore never
    // sees the stored name.
    m_name->setText(firstGraphemes(profile.given(), nameLimit));
    setSubmit([this] { save(); });
    connect(m_save, &QAbstractButton::clicked, this, &ProfileSheet::save);
    // textEdited comes only from the user's edits, so the setText() inside nameEdited() does not
    // call it again.
    connect(m_name, &QLineEdit::textEdited, this, &ProfileSheet::nameEdited);
    connect(m_pictureButton, &QAbstractButton::clicked, this, &ProfileSheet::chooseImage);
    connect(m_badge, &QAbstractButton::clicked, this, [this] {
        if (m_image)
            removePicture();
        else
            chooseImage();
    });
    m_pictureButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pictureButton, &QWidget::customContextMenuRequested, this, &ProfileSheet::showPictureMenu);
    keepWholePastes(m_name);
    // Qt runs the filter installed last first, so the sheet sees a paste key before any filter put
    // on the field earlier.
    m_name->installEventFilter(this);
    refresh();
}

QString ProfileSheet::shownName() const
{
    // Trimmed for display only: a field of spaces shows the system's name, while save() passes the
    // text on as typed.
    const QString typed = m_name->text().trimmed();
    return typed.isEmpty() ? Profile::systemFullName() : typed;
}

void ProfileSheet::chooseImage()
{
    const QPointer<ProfileSheet> self(this);
    // The file is read after the dialog closes: a paste or removal meanwhile stands.
    const quint64 turn = m_pictureTurn;
    m_picker(this, [self, turn](QImage image) {
        if (self && self->m_pictureTurn == turn && !image.isNull()) {
            self->setImage(image);
            self->setProblem(std::nullopt);
        }
    });
}

void ProfileSheet::pasteImage(const QMimeData *data)
{
    // Raised when the paste starts, not when it ends, so reads already under way go stale at once.
    // If the turn is 4, a first paste takes 5 and a second 6; when the first arrives, 5 differs
    // from 6 and it is dropped.
    const quint64 turn = ++m_pictureTurn;
    m_pasting = true;
    const QPointer<ProfileSheet> self(this);
    // An empty clipboard takes the same path with an empty offer, so pasted() gets none and shows
    // the sentence. The coroutine holds copies, never `data` itself.
    runDetached(readPictureThen(data ? offeredPicture(*data) : OfferedPicture(),
                                [self, turn](std::optional<QImage> image) {
                                    if (self)
                                        self->pasted(turn, std::move(image));
                                }),
                Logger::runner(), QStringLiteral("pasting a picture failed: "));
}

int ProfileSheet::picturesBeingRead() { return g_picturesBeingRead; }

void ProfileSheet::pasted(quint64 turn, std::optional<QImage> image)
{
    // Must come before m_pasting is cleared, as the flag may by now belong to a newer paste, and
    // before setImage(), which raises the turn itself.
    if (turn != m_pictureTurn)
        return; // a later paste, choice or removal stands
    m_pasting = false;
    if (image) {
        setImage(std::move(image));
        setProblem(std::nullopt);
    } else {
        setProblem(tr("There\u2019s no image to paste."));
    }
}

// Changes the sheet only; the profile keeps its picture until save().
void ProfileSheet::removePicture() { setImage(std::nullopt); }

void ProfileSheet::save()
{
    try {
        m_profile.save(m_name->text(), m_image);
    } catch (const Error &error) {
        // The sheet stays open with the name and picture as they were, so the user can try again.
        setProblem(error.sentence());
        return;
    }
    if (m_close)
        m_close();
}

bool ProfileSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Pasting a picture works in the name field too; anything else pastes as text. The
    // clipboard is asked once, as the key comes, and only for its formats and names: it may
    // have changed since the key's override, and the picture is read off this thread.
    if (watched == m_name && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (offersPicture(data)) {
            pasteImage(data);
            event->accept();
            // Keeps the key from the field, which would otherwise also insert any text the
            // clipboard offers beside the picture.
            return true;
        }
    }
    return WorkspaceSheet::eventFilter(watched, event);
}

void ProfileSheet::keyPressEvent(QKeyEvent *event)
{
    // Reached when the focused widget left the key unhandled. There is no text to paste into here,
    // so the clipboard is not checked first and one without a picture gives the sentence.
    if (event->matches(QKeySequence::Paste)) {
        pasteImage(QGuiApplication::clipboard()->mimeData());
        event->accept();
        return;
    }
    WorkspaceSheet::keyPressEvent(event);
}

void ProfileSheet::nameEdited(const QString &text)
{
    if (graphemeCount(text) > nameLimit) {
        // Read before setText(), which moves the cursor to the end. A character typed in the
        // middle of a full name pushes out the last one, and the cursor stays behind the typed
        // one. The limit counts graphemes, but the cursor and size() count UTF-16 units, hence the
        // clamp to the new size.
        const int at = m_name->cursorPosition();
        m_name->setText(firstGraphemes(text, nameLimit));
        m_name->setCursorPosition(std::min(at, int(m_name->text().size())));
    }
    // Needed even when nothing was cut, because the picture is drawn for the name being typed.
    refresh();
}

void ProfileSheet::setImage(std::optional<QImage> image)
{
    // Outdates reads still under way, so a slow file cannot replace the picture set here.
    ++m_pictureTurn;
    m_pasting = false;
    m_image = std::move(image);
    refresh();
}

void ProfileSheet::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    refresh();
}

// Derives what is shown from m_name, m_image and m_problem alone, so it can be called again at no
// cost to the state. Call it after changing one of them.
void ProfileSheet::refresh()
{
    m_picture->setPerson(shownName(), m_image);
    const QString help = m_image ? tr("Change picture") : tr("Add a picture");
    m_pictureButton->setToolTip(help);
    m_pictureButton->setAccessibleName(help);
    m_badge->setHasImage(m_image.has_value());
    m_badge->setAccessibleName(m_image ? tr("Remove picture") : tr("Add a picture"));
    m_problemLabel->setText(m_problem.value_or(QString()));
    m_problemLabel->setVisible(m_problem.has_value());
    // Comes last, since showing or hiding the problem label changes the height needed.
    fitHeight();
}

void ProfileSheet::showPictureMenu(const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Choose Image\u2026"), this, &ProfileSheet::chooseImage);
    // Asks the clipboard when the entry is picked, not when the menu opens, so a copy made in
    // between is used.
    menu->addAction(tr("Paste Image"), this, [this] { pasteImage(QGuiApplication::clipboard()->mimeData()); });
    if (m_image)
        menu->addAction(tr("Remove Picture"), this, &ProfileSheet::removePicture);
    // popup() returns at once, so the menu must outlive this call; it deletes itself on closing.
    // `at` is in the button's coordinates.
    menu->popup(m_pictureButton->mapToGlobal(at));
}

} // namespace talvo

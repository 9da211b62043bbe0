/*
 * Turns a mouse gesture over pictures of the screens into an optional ScreenPick that a coroutine
 * returns. pickRegion ends the earlier pick, builds a RegionPick and waits for its finished
 * signal. RegionPick makes a RegionPicker for each frame and routes their signals: picked and
 * cancelled lead to finish(), while strayPress moves the input grab to the picker under the press.
 * finish() stores the result before it emits, because the waiting coroutine reads it on resuming.
 * equipTray plugs this and the file dialog into a Tray.
 */
#include "ui/composer/regionpicker.h"

#include "core/composer/tray.h"
#include "ui/design/dialoganswer.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QCoroSignal>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace talvo {

namespace {

// The one pick on screen; a newer one ends it.
QPointer<RegionPick> &currentPick()
{
    // A QPointer turns null when the pick is deleted, so no caller has to clear it.
    static QPointer<RegionPick> current;
    return current;
}

// The owner is a QPointer because the tray's callback may run after the widget is gone; the dialog
// then simply has no parent. Any answer but Accepted gives an empty list.
QCoro::Task<QList<QString>> chooseFiles(QPointer<QWidget> owner)
{
    auto *dialog = new QFileDialog(owner, QFileDialog::tr("Attach Files"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so the paths are copied out in the callback, into a
    // list this coroutine shares and can still read after the wait.
    auto chosen = std::make_shared<QList<QString>>();
    dialog->open();
    // Held before it is awaited: g++ 12 destroys a lambda temporary of a co_await twice.
    QCoro::Task<int> answering = dialogAnswer(
        dialog, [chosen](QDialog &finished) { *chosen = static_cast<QFileDialog &>(finished).selectedFiles(); });
    const int answer = co_await std::move(answering);
    co_return answer == QDialog::Accepted ? *chosen : QList<QString>{};
}

} // namespace

RegionPicker::RegionPicker(ScreenFrame frame, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , m_frame(std::move(frame))
{
    // RegionPick owns the pickers and deletes them itself, so closing one must not destroy it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent covers the whole widget with the frame's picture, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setGeometry(m_frame.geometry);
    setAccessibleName(hint());
}

RegionPicker::~RegionPicker() { releaseInput(); }

QString RegionPicker::hint()
{
    return tr("Drag over what Talvo should see \u00b7 Click for the whole screen \u00b7 Esc to cancel");
}

// Does nothing until the picker is visible, so show() has to come first. m_grabbing pairs each
// grab with one release, which makes repeated calls harmless.
void RegionPicker::grabInput()
{
    if (m_grabbing || !isVisible())
        return;
    m_grabbing = true;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    grabMouse();
}

void RegionPicker::releaseInput()
{
    if (!m_grabbing)
        return;
    m_grabbing = false;
    releaseMouse();
    releaseKeyboard();
}

// Also clears the previous region, so the hint is painted again until the pointer moves.
void RegionPicker::startAt(QPointF point)
{
    m_start = point;
    m_region.reset();
    update();
}

void RegionPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.drawImage(bounds, m_frame.image);
    QPainterPath dim;
    dim.addRect(bounds);
    // The hole is cut out of the dimming path instead of being painted over it, so the picture
    // below shows through unchanged.
    if (m_region) {
        QPainterPath hole;
        hole.addRect(*m_region);
        dim = dim.subtracted(hole);
    }
    painter.fillPath(dim, Palette::frozenDim);
    if (m_region) {
        painter.setPen(QPen(Palette::white100, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline inside the
        // region: an edge at 100 is stroked from 100 to 101.
        painter.drawRect(m_region->adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(systemFont(15, QFont::Medium));
    const QSizeF text = painter.fontMetrics().size(Qt::TextSingleLine, hint());
    // The bubble adds 16 px at each side and 10 px above and below: text of 300 by 18 gets a
    // bubble of 332 by 38, centred on the screen.
    const QRectF bubble(bounds.center().x() - text.width() / 2 - 16, bounds.center().y() - text.height() / 2 - 10,
                        text.width() + 32, text.height() + 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::frozenHint);
    painter.drawRoundedRect(bubble, 12, 12);
    painter.setPen(Palette::white100);
    painter.drawText(bubble.adjusted(16, 10, -16, -10), Qt::AlignCenter | Qt::TextSingleLine, hint());
}

void RegionPicker::mousePressEvent(QMouseEvent *event)
{
    // While the mouse is grabbed, presses on other screens arrive here too, with positions outside
    // this widget.
    if (!rect().contains(event->position().toPoint())) {
        Q_EMIT strayPress(event->globalPosition());
        return;
    }
    startAt(event->position());
}

void RegionPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_start)
        return;
    // Normalizing allows drags in every direction: from (300, 200) to (100, 50) gives a 200 by 150
    // region at (100, 50).
    m_region = QRectF(*m_start, event->position()).normalized();
    update();
}

void RegionPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_start)
        return;
    // Taking the start out ends the drag, so later moves and a second release are ignored.
    const QPointF start = *std::exchange(m_start, std::nullopt);
    Q_EMIT picked(ScreenPick::dragged(start, event->position()));
}

void RegionPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

RegionPick::RegionPick(QList<ScreenFrame> frames, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_frames(std::move(frames))
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    for (qsizetype index = 0; index < m_frames.size(); ++index) {
        auto *picker = new RegionPicker(m_frames[index]);
        // The index is the frame's place in m_frames and tells the receiver which screen was
        // picked.
        connect(picker, &RegionPicker::picked, this, [this, index](std::optional<QRectF> region) {
            finish(ScreenPick{index, region});
        });
        connect(picker, &RegionPicker::cancelled, this, [this] { finish(std::nullopt); });
        // The first picker lets go before the other grabs, and the drag begins at once, so the
        // user need not press again. With 1920 px screens side by side, a press at global x 2000
        // starts at x 80 on the second.
        connect(picker, &RegionPicker::strayPress, this, [this, picker](QPointF global) {
            for (RegionPicker *other : std::as_const(m_pickers)) {
                if (other != picker && other->geometry().contains(global.toPoint())) {
                    picker->releaseInput();
                    other->grabInput();
                    other->startAt(other->mapFromGlobal(global));
                    return;
                }
            }
        });
        m_pickers.append(picker);
    }
}

// The pickers were created without a parent, so they are deleted here.
RegionPick::~RegionPick() { qDeleteAll(std::exchange(m_pickers, {})); }

void RegionPick::show()
{
    if (m_finished)
        return;
    RegionPicker *keyed = nullptr;
    for (RegionPicker *picker : std::as_const(m_pickers)) {
        picker->show();
        picker->raise();
        if (!keyed && picker->geometry().contains(QCursor::pos()))
            keyed = picker;
    }
    if (!keyed && !m_pickers.isEmpty())
        keyed = m_pickers.first();
    // Grabbing comes after the loop because grabInput ignores a hidden picker. If the pointer is
    // over none of them, the first one gets the keyboard.
    if (keyed)
        keyed->grabInput();
    m_limit.start();
}

void RegionPick::finish(std::optional<ScreenPick> pick)
{
    if (m_finished)
        return;
    // Set before anything else, so a call that comes back in while the pickers hide or finished is
    // emitted returns at once.
    m_finished = true;
    m_result = std::move(pick);
    m_limit.stop();
    for (RegionPicker *picker : std::as_const(m_pickers)) {
        picker->releaseInput();
        picker->hide();
    }
    Q_EMIT finished();
}

QCoro::Task<std::optional<ScreenPick>> pickRegion(QList<ScreenFrame> frames)
{
    // This emits the earlier pick's finished signal, so its own coroutine ends with none.
    if (RegionPick *earlier = currentPick())
        earlier->finish(std::nullopt);
    QPointer<RegionPick> pick = new RegionPick(std::move(frames));
    currentPick() = pick;
    pick->show();
    // A signal already emitted would not wake a later wait, hence the check.
    if (!pick->isFinished())
        co_await qCoro(pick.data(), &RegionPick::finished);
    // The object may have been deleted during the wait, so the pointer is tested again.
    if (!pick)
        co_return std::nullopt;
    const std::optional<ScreenPick> result = pick->result();
    // Deletion is deferred because the coroutine may be resumed from inside finish(), which is
    // still running on this object.
    pick->deleteLater();
    co_return result;
}

void equipTray(Tray &tray, QWidget *owner)
{
    tray.setPicker(pickRegion);
    tray.setChooseFiles([owner = QPointer<QWidget>(owner)] { return chooseFiles(owner); });
}

} // namespace talvo

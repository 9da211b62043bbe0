/*
 * Lays out canvas frames on a scrollable, zoomable board over a dot grid. Zooming, scrolling,
 * resizing and showing all end in layoutBoard(), which works out the zoom, sets the scroll ranges,
 * places a FrameBox per frame and puts the zoom bar on top. Each box then makes, keeps or deletes
 * its web page, depending on whether it is in view. The only zoom stored is the chosen one;
 * without it the zoom comes from the viewport's width each time it is asked for.
 */
#include "ui/pages/artifacts/artboard.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/textbutton.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/artifacts/symbolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace talvo {

// Dots are 1.5 wide and 16 apart, the first centred 8 in from the left and top. An area 40 wide
// has columns at 8 and 24; the one at 40 would be on the edge and is left out. All dots go into
// one path, so they need a single fill.
void paintDotGrid(QPainter &painter, const QRectF &area)
{
    painter.fillRect(area, Palette::window);
    QPainterPath dots;
    for (qreal x = area.left() + 8; x < area.right(); x += 16) {
        for (qreal y = area.top() + 8; y < area.bottom(); y += 16)
            dots.addEllipse(QRectF(x - 0.75, y - 0.75, 1.5, 1.5));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dots, Palette::white10);
    painter.restore();
}

namespace {

// The capsule under the zoom controls.
class ZoomBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the one-pixel outline covers whole pixels instead of
        // blurring over two. The radius of half the height makes the round ends: a bar 36 high
        // gives a box of 35 and a radius of 17.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::white08, 1));
        painter.setBrush(Palette::sheet);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

} // namespace

// One frame: its label row, then its page with a border; the page is a live web view only
// while the frame is in view.
class Artboard::FrameBox : public QWidget
{
public:
    FrameBox(const CanvasFrame &frame, QWidget *parent)
        : QWidget(parent)
        , m_frame(frame)
    {
        setAccessibleName(frame.title.value_or(frame.file));
    }

    const CanvasFrame &frame() const { return m_frame; }
    QWidget *page() const { return m_page; }

    // Inside the border, which is wider round the picked frame.
    QRect pageRect() const
    {
        const int border = m_frame.picked.value_or(false) ? 2 : 1;
        return rect().adjusted(border, titleHeight + border, -border, -border);
    }

    // Runs on every layout, so a page that stays in view is only moved and zoomed, not made again.
    // A page out of view is deleted, and scrolling back makes a new one. m_page is a QPointer and
    // turns null on the delete, so the block below is then skipped, as it is when `make` returns
    // nothing.
    void setLive(bool live, const std::function<QWidget *(QWidget *)> &make, double zoom, ArtifactWeb *web)
    {
        if (live && !m_page)
            m_page = make(this);
        else if (!live && m_page)
            delete m_page.data();
        if (m_page) {
            m_page->setGeometry(pageRect());
            m_page->show();
            if (web)
                web->setZoom(m_page, zoom);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(systemFont(11, QFont::Medium));
        painter.setPen(Palette::textSecondary);
        const QRect label(0, 0, width(), titleHeight - 4);
        painter.drawText(
            label, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(m_frame.title.value_or(m_frame.file), Qt::ElideRight, label.width()));
        const bool picked = m_frame.picked.value_or(false);
        const qreal width = picked ? 2 : 1;
        // A pen paints half its width to each side of the line, so the rectangle moves in by that
        // half. Round a picked frame the line lies 1 in and covers 0 to 2, which is the border of
        // 2 that pageRect() leaves free.
        const QRectF page = QRectF(0, titleHeight, this->width(), height() - titleHeight)
                                .adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setPen(QPen(picked ? Palette::blue : Palette::white10, width));
        painter.setBrush(Palette::white02);
        painter.drawRoundedRect(page, 8, 8);
    }

private:
    CanvasFrame m_frame;
    QPointer<QWidget> m_page;
};

// The frame boxes are children of the viewport, while the zoom bar belongs to the board itself and
// so doesn't scroll with them. m_bounds is worked out from m_frames because the parameter has been
// moved from by then. The last call places everything but makes no pages, since the board isn't
// visible yet.
Artboard::Artboard(ArtifactRef ref, QList<CanvasFrame> frames, const ArtifactFiles *files, ArtifactLinkGate *links,
                   ArtifactWeb *web, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_ref(std::move(ref))
    , m_frames(std::move(frames))
    , m_bounds(Artboards::bounds(m_frames))
    , m_files(files)
    , m_links(links)
    , m_web(web)
    , m_bar(new ZoomBar(this))
    , m_percent(makePlainLabel(QString(), systemFont(12), Palette::text, m_bar))
{
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("Canvas"));
    // The paint branch of viewportEvent() covers the whole viewport, so Qt needn't fill it first.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (const CanvasFrame &frame : std::as_const(m_frames))
        m_boxes.append(new FrameBox(frame, viewport()));

    // The zoom bar floats over the board, at the bottom.
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    auto *out = new SymbolButton(QStringLiteral("minus"), tr("Zoom out"), 28, false, m_bar);
    auto *in = new SymbolButton(QStringLiteral("plus"), tr("Zoom in"), 28, false, m_bar);
    auto *fit = new TextButton(tr("Fit"), systemFont(12, QFont::Medium), Palette::text, m_bar);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setMinimumWidth(44);
    row->addWidget(out);
    row->addWidget(m_percent);
    row->addWidget(in);
    row->addWidget(fit);
    m_bar->setFixedHeight(36);
    connect(out, &QAbstractButton::clicked, this, &Artboard::zoomOut);
    connect(in, &QAbstractButton::clicked, this, &Artboard::zoomIn);
    connect(fit, &QAbstractButton::clicked, this, [this] { setChosenZoom(std::nullopt); });

    const auto shortcut = [this](const QKeySequence &keys, auto act) {
        auto *key = new QShortcut(keys, this);
        // The keys work while the focus is on the board or on something inside it, and leave the
        // rest of the window alone.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, act);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoomIn(); });
    // On many keyboards plus is Shift with the equals key, so Ctrl and that key zoom in without
    // Shift too.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoomOut(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { setChosenZoom(std::nullopt); });
    layoutBoard();
}

// Worked out on each call, so while no zoom is chosen a resized board gets a new fit without any
// stored value to update.
double Artboard::zoom() const
{
    return Artboards::shown(m_chosen, Artboards::fit(m_bounds.width(), viewport()->width(), margin));
}

// No value goes back to the fit. Any other value is held between minZoom and maxZoom, so callers
// such as the pinch may pass one outside them.
void Artboard::setChosenZoom(std::optional<double> zoom)
{
    m_chosen = zoom ? std::optional(std::clamp(*zoom, Artboards::minZoom, Artboards::maxZoom)) : std::nullopt;
    layoutBoard();
}

QString Artboard::percentText() const { return Artboards::percentText(zoom()); }

int Artboard::liveViews() const
{
    return int(std::count_if(m_boxes.cbegin(), m_boxes.cend(), [](const FrameBox *box) { return box->page(); }));
}

void Artboard::layoutBoard()
{
    const double s = zoom();
    const QSize view = viewport()->size();
    // Rounded up, so the last part of a pixel can still be scrolled to. Bounds 1001 wide at zoom
    // 0.5 give 501 plus the two margins.
    const int boardWidth = int(std::ceil(s * m_bounds.width())) + 2 * margin;
    // Label rows don't scale. A box starts at its frame's scaled y and its page lies titleHeight
    // lower, so the board grows by one titleHeight however many frames are stacked.
    const int boardHeight = int(std::ceil(s * m_bounds.height())) + titleHeight + 2 * margin;
    horizontalScrollBar()->setRange(0, std::max(0, boardWidth - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, boardHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());

    // Read only after the ranges are set, because setRange() may pull a scroll value back into a
    // smaller range.
    const QPoint origin(margin - horizontalScrollBar()->value(), margin - verticalScrollBar()->value());
    const double ratio = devicePixelRatioF();
    for (FrameBox *box : std::as_const(m_boxes)) {
        const CanvasFrame &frame = box->frame();
        // Positions count from the corner of the bounds, so frames with negative coordinates work
        // too. With bounds starting at -200, a frame at x = 100 and zoom 0.5 lands 150 pixels
        // right of the origin.
        const QPoint at = origin
            + QPoint(int(std::round(s * (frame.x - m_bounds.left()))), int(std::round(s * (frame.y - m_bounds.top()))));
        const QSize size(int(std::round(Artboards::shownSide(frame.w, s, ratio))),
                         int(std::round(Artboards::shownSide(frame.h, s, ratio))) + titleHeight);
        box->setGeometry(QRect(at, size));
        // Raised in list order, so where frames overlap the later one is on top.
        box->raise();
        // A page made while the board is hidden would be made at the board's first, made-up
        // size and draw nothing until its size changed: pages are made once it shows.
        const bool inView = isVisible() && QRect(QPoint(), view).intersects(box->geometry()) && m_web;
        const ArtifactWeb::Page page{m_ref, frame.file, m_files, m_links, true, s};
        // The lambda is called only for a frame in view, which requires m_web to be set, and it
        // runs before setLive() returns. A layout while the board is hidden counts each frame as
        // out of view and drops its page.
        box->setLive(
            inView, [this, page](QWidget *parent) { return m_web->makePage(page, parent); }, s, m_web);
    }
    m_percent->setText(Artboards::percentText(s));
    // The new percentage may need more or less room, so the bar is sized before it is centred. On
    // a board 600 wide and 400 high, a bar of 200 by 36 goes to x = 200, y = 348.
    m_bar->adjustSize();
    m_bar->move((width() - m_bar->width()) / 2, height() - m_bar->height() - 16);
    m_bar->raise();
    viewport()->update();
}

void Artboard::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutBoard();
}

void Artboard::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The board counts as visible by now, so this layout makes the first pages.
    layoutBoard();
}

// The distances aren't needed: the boxes are placed anew from the scroll bars' values, and pages
// come and go as frames enter or leave the view.
void Artboard::scrollContentsBy(int, int) { layoutBoard(); }

bool Artboard::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(viewport());
        paintDotGrid(painter, QRectF(viewport()->rect()));
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Only the sign counts: one event is one zoom step, whether its delta is 15 or 120. A
            // purely sideways turn with Ctrl held changes nothing but is still used up, so it
            // doesn't scroll.
            const int steps = wheel->angleDelta().y();
            if (steps > 0)
                zoomIn();
            else if (steps < 0)
                zoomOut();
            return true;
        }
        // Without Ctrl the base class gets the event and scrolls.
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool Artboard::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a change of scale, applied to the zoom now shown: 0.1 takes
            // 0.5 to 0.55. A pinch that starts from the fit therefore goes on from what is on
            // screen and turns it into a chosen zoom.
            setChosenZoom(zoom() * (1 + gesture->value()));
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

} // namespace talvo

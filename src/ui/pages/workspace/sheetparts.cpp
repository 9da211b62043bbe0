#include "ui/pages/workspace/sheetparts.h"

#include "ui/design/activateonclick.h"
#include "ui/design/fonts.h"
#include "ui/design/iconbutton.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"
#include "ui/design/symbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int capsuleHeight = 32;
constexpr int capsulePadding = 14;
constexpr int capsuleGap = 6;
constexpr int markSize = 12;

} // namespace

QLabel *sheetLabel(const QString &text, int pixelSize, int weight, const QColor &colour, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, systemFont(pixelSize, QFont::Weight(weight)), colour, parent);
    label->setWordWrap(true);
    return label;
}

WorkspaceSheet::WorkspaceSheet(const QString &title, std::function<void()> close, QWidget *parent, int wide)
    : QDialog(parent)
    , m_closeAction(std::move(close))
    , m_width(wide)
    , m_column(new QVBoxLayout(this))
    , m_title(sheetLabel(title, 17, QFont::DemiBold, Palette::text, this))
    , m_close(new IconButton(
          QStringLiteral("xmark"), false, false, 32, [this] { reject(); }, this))
{
    setWindowModality(Qt::WindowModal);
    // Named as its heading: a screen reader says the sheet's name as it comes up.
    setWindowTitle(title);
    new ActivateOnClick(this);
    setFixedWidth(m_width);
    setAutoFillBackground(false);
    m_close->setName(tr("Close"));
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_title, 1);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    m_column->addLayout(header);
}

void WorkspaceSheet::fitHeight()
{
    m_column->activate();
    setFixedHeight(m_column->totalHeightForWidth(m_width));
}

bool WorkspaceSheet::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A part that grew (a new row in a list) reaches the sheet's layout a turn later, through
    // the layouts between them: the sheet fits its height again then.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void WorkspaceSheet::showEvent(QShowEvent *event)
{
    fitHeight();
    // The close button comes last in the Tab order: a sheet whose focus went nowhere (a tag
    // removed while the sheet was inactive, say) hands it to its first field, never to the
    // button that a Space would press to close the sheet and all it holds.
    QWidget *last = m_close;
    for (QWidget *next = nextInFocusChain(); next != this; next = next->nextInFocusChain())
        last = next;
    if (last != m_close)
        setTabOrder(last, m_close);
    QDialog::showEvent(event);
    // A sheet whose first stop is a field for typing starts in it: the first key goes there.
    if (focusWidget())
        return;
    for (QWidget *next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if (next == m_close || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(this) || !next->isEnabled())
            continue;
        if (auto *field = qobject_cast<QLineEdit *>(next))
            field->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void WorkspaceSheet::reject()
{
    if (m_closeAction)
        m_closeAction();
    else
        QDialog::reject();
}

void WorkspaceSheet::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_submit
        && event->modifiers() == Qt::NoModifier) {
        m_submit();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WorkspaceSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sheet);
}

CapsuleButton::CapsuleButton(QWidget *parent)
    : ControlButton(parent)
    , m_clock(this)
{
    setFont(systemFont(14, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
}

void CapsuleButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_clock.setActive(busy && isVisible());
    updateGeometry();
    update();
}

void CapsuleButton::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    updateGeometry();
    update();
}

QSize CapsuleButton::sizeHint() const
{
    int width = capsulePadding * 2 + fontMetrics().horizontalAdvance(text());
    if (m_busy || m_done)
        width += markSize + capsuleGap;
    return {width, capsuleHeight};
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() || m_done ? 1.0 : 0.3);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::text);
    painter.drawRoundedRect(box, 8, 8);
    qreal x = capsulePadding;
    const QRectF mark(x, (box.height() - markSize) / 2, markSize, markSize);
    if (m_busy) {
        paintSpinner(painter, mark, Palette::textOnLight, AnimationClock::shared().now());
        x += markSize + capsuleGap;
    } else if (m_done) {
        paintSymbol(painter, mark, QStringLiteral("checkmark"), Palette::textOnLight);
        x += markSize + capsuleGap;
    }
    painter.setPen(Palette::textOnLight);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setOpacity(1);
    paintFocusRing(painter, box, 8);
}

void CapsuleButton::showEvent(QShowEvent *event)
{
    m_clock.setActive(m_busy);
    ControlButton::showEvent(event);
}

void CapsuleButton::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    ControlButton::hideEvent(event);
}

} // namespace talvo

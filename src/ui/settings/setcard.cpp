/*
 * Stacks fixed rows and then keyed rows in one box layout, and paints the fill, hairlines and edge
 * around them. m_fixed counts the fixed rows, so keyed row i belongs at layout index m_fixed + i,
 * and place() uses this to bring the layout in line with the list setRows() built. Once
 * keepsFocusOnTheCard() is called, a focused control that is disabled, hidden or deleted with its
 * row leads to holdFocus(), which gives the focus to the card and remembers the row.
 */
#include "ui/settings/setcard.h"

#include "ui/design/focusinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

SetCard::SetCard(QWidget *parent)
    : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    constexpr int inset = Metrics::setCardInset;
    m_rows->setContentsMargins(inset, inset, inset, inset);
    // The hairline's room: a box layout keeps no spacing beside a hidden row.
    m_rows->setSpacing(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void SetCard::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void SetCard::adopt(QWidget *row)
{
    // Takes ownership, and moves a row from takeRow() out of the card that is still its parent.
    row->setParent(this);
    row->installEventFilter(this);
}

void SetCard::addRow(QWidget *row)
{
    adopt(row);
    // Goes in ahead of the keyed rows; raising m_fixed in the same step keeps their computed
    // indexes right.
    m_rows->insertWidget(m_fixed++, row);
    update();
}

QList<QWidget *> SetCard::rows() const
{
    QList<QWidget *> all;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *row = m_rows->itemAt(i)->widget())
            all.append(row);
    return all;
}

QWidget *SetCard::row(const QString &key) const
{
    for (const Keyed &keyed : m_keyed)
        if (keyed.key == key)
            return keyed.widget;
    return nullptr;
}

QWidget *SetCard::takeRow(const QString &key)
{
    for (qsizetype i = 0; i < m_keyed.size(); ++i) {
        if (m_keyed.at(i).key != key)
            continue;
        QWidget *taken = m_keyed.takeAt(i).widget;
        // Leaving the layout does not change the parent: until another card adopts the row, this
        // one still deletes it on its own destruction.
        m_rows->removeWidget(taken);
        taken->removeEventFilter(this);
        update();
        return taken;
    }
    return nullptr;
}

void SetCard::place(QList<Keyed> next, const QList<bool> &kept, Changes &changes)
{
    for (qsizetype i = 0; i < m_keyed.size(); ++i) {
        if (kept.at(i))
            continue;
        QWidget *gone = m_keyed.at(i).widget;
        // The focus has to move before the delete, or Qt would pass it on to some other control.
        // Null is held because the row is about to die.
        if (m_holdsFocus && gone->isAncestorOf(QApplication::focusWidget()))
            holdFocus(nullptr);
        m_rows->removeWidget(gone);
        delete gone;
        ++changes.removed;
    }
    // Only now, since `kept` is indexed by the old list.
    m_keyed = std::move(next);
    // Everything before `at` is already in its final place. Going from A B C to C A B, C is moved
    // to the front, then A and B are found in place, so `moved` is 1. Moving a row keeps its
    // parent, so its state survives.
    for (qsizetype i = 0; i < m_keyed.size(); ++i) {
        QWidget *row = m_keyed.at(i).widget;
        const int at = m_fixed + int(i);
        QLayoutItem *there = m_rows->itemAt(at);
        if (there && there->widget() == row)
            continue;
        if (m_rows->indexOf(row) >= 0) {
            m_rows->removeWidget(row);
            ++changes.moved;
            m_rows->insertWidget(at, row);
            continue;
        }
        adopt(row);
        m_rows->insertWidget(at, row);
        // Shown now rather than on the layout's next turn, unless its maker hid it.
        if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            row->setVisible(true);
    }
    update();
}

// Keeps a card with no row shown at least as high as its two insets.
QSize SetCard::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo({0, 2 * Metrics::setCardInset}); }

void SetCard::holdFocus(QWidget *row)
{
    // A QPointer, so heldFor() turns null if the row is deleted later.
    m_heldFor = row;
    // Not a Tab stop: Tab goes on from here to the card's controls.
    handFocusQuietly(*this);
}

bool SetCard::focusNextPrevChild(bool next)
{
    // Qt moves the focus on from a control it disables or hides through here.
    const QWidget *focused = QApplication::focusWidget();
    // An ordinary Tab leaves from an enabled, visible control and falls through to Qt. Visibility
    // is asked relative to the card, so hiding the whole page does not count as losing the
    // control.
    if (m_holdsFocus && focused && isAncestorOf(focused) && (!focused->isEnabled() || !focused->isVisibleTo(this))) {
        QWidget *row = const_cast<QWidget *>(focused);
        // Climbs to the card's direct child; isAncestorOf() above guarantees the climb ends.
        while (row->parentWidget() != this)
            row = row->parentWidget();
        holdFocus(row);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void SetCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Focus arriving by Tab or by a click stays unannounced, as does any while no living row is
    // held.
    if (heldFor() && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason))
        Q_EMIT heldFocusBack();
}

bool SetCard::eventFilter(QObject *watched, QEvent *event)
{
    // A row shown or hidden moves the hairlines.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        update();
    return QWidget::eventFilter(watched, event);
}

void SetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::sheet);
        painter.drawRoundedRect(QRectF(rect()), Metrics::setCardRadius, Metrics::setCardRadius);
    }

    // A hairline above each shown row but the first, across the card's inside.
    painter.setRenderHint(QPainter::Antialiasing, false);
    bool above = false;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *row = m_rows->itemAt(i)->widget();
        // isHidden() asks about the row itself, so a row still counts while the card is not on
        // screen.
        if (!row || row->isHidden())
            continue;
        if (above)
            painter.fillRect(QRect(Metrics::setCardInset, row->y() - 1, width() - 2 * Metrics::setCardInset, 1),
                             Palette::white05);
        above = true;
    }

    // The edge comes last so that neither the fill nor a hairline covers it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::white08, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, Metrics::setCardRadius - 0.5, Metrics::setCardRadius - 0.5);
}

} // namespace talvo

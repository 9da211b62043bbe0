/*
 * Shows the current choice on a button drawn like a field, and offers the choices in a menu built
 * anew at each opening. present() takes the words for the face, which also set the width and the
 * accessible description. offerMenu() supplies the labels and the chosen index, and choose()
 * decides whether a pick counts before picked() goes out.
 */
#include "ui/settings/setselect.h"

#include "ui/design/hoverfade.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/settings/fieldframe.h"

#include <QAccessible>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace talvo {

namespace {

constexpr int chevron = 9;

QFont faceFont() { return fontFor(FontRole::reading); }

} // namespace

SetSelectBase::SetSelectBase(const QString &title, QWidget *parent)
    : ControlButton(parent)
    , m_title(title)
{
    setAccessibleName(title);
    setFont(faceFont());
    setFixedHeight(Metrics::setControlHeight);
    connect(this, &QAbstractButton::clicked, this, &SetSelectBase::openMenu);
}

void SetSelectBase::present(QString face)
{
    // An unchanged face stops here, so a screen reader is not told again and the layout is left
    // alone.
    if (face == m_face)
        return;
    m_face = std::move(face);
    setAccessibleDescription(m_face);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    // sizeHint() measures m_face, so the width can be fixed only after the new words are stored.
    setFixedWidth(sizeHint().width());
    updateGeometry();
    update();
}

QSize SetSelectBase::sizeHint() const
{
    // The sum has the same parts that paintEvent() lays out from left to right. Change both
    // together, or the words get cut off.
    const int words = QFontMetrics(faceFont()).horizontalAdvance(m_face);
    return {Metrics::setControlPadding + words + Metrics::setSelectChevronGap + chevron + Metrics::setSelectTrailing,
            Metrics::setControlHeight};
}

void SetSelectBase::openMenu()
{
    // A menu is not deleted when it closes but here, at the next opening. deleteLater() keeps it
    // valid until control is back in the event loop.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAccessibleName(m_title);
    // An action group is exclusive by default, so one item at most carries the check mark.
    auto *group = new QActionGroup(m_menu);
    const Offer offer = offerMenu();
    for (int i = 0; i < offer.labels.size(); ++i) {
        QAction *action = m_menu->addAction(offer.labels.at(i));
        action->setCheckable(true);
        action->setChecked(i == offer.chosen);
        group->addAction(action);
        // popup() does not wait, so a pick arrives after this method has returned. The index is
        // therefore captured by value.
        connect(action, &QAction::triggered, this, [this, i] {
            if (choose(i))
                Q_EMIT picked(i);
        });
    }
    // value() gives null for an index past the end, so that case, like a negative index, opens the
    // menu with no active item.
    if (QAction *chosen = offer.chosen >= 0 ? m_menu->actions().value(offer.chosen) : nullptr)
        m_menu->setActiveAction(chosen);
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void SetSelectBase::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Alt: Ctrl+Alt+Down goes on to the base class.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        openMenu();
        event->accept();
        return;
    }
    ControlButton::keyPressEvent(event);
}

bool SetSelectBase::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        // Hovering only drives the fade that paintEvent() reads through progress(). The event
        // still goes on to the base class.
        m_hot.setHovering(true);
        break;
    case QEvent::HoverLeave:
        m_hot.setHovering(false);
        break;
    default:
        break;
    }
    return ControlButton::event(event);
}

void SetSelectBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(Metrics::setDisabledOpacity);
    FieldFrame::paint(painter, QRectF(rect()), m_hot.progress());
    const QRect words(Metrics::setControlPadding, 0,
                      width() - Metrics::setControlPadding - Metrics::setSelectChevronGap - chevron
                          - Metrics::setSelectTrailing,
                      height());
    painter.setPen(Palette::text);
    painter.setFont(faceFont());
    painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_face);
    const QRectF mark(width() - Metrics::setSelectTrailing - chevron, (height() - chevron) / 2.0, chevron, chevron);
    // The right-pointing chevron, turned to point down.
    painter.save();
    // The origin moves to the mark's centre and the mark is shifted back by as much, so its 9 px
    // run from -4.5 to 4.5 and it turns in place. Without the restore() the focus ring would be
    // turned too.
    painter.translate(mark.center());
    painter.rotate(90);
    paintSymbol(painter, mark.translated(-mark.center()), QStringLiteral("chevron.right"), Palette::textTertiary);
    painter.restore();
    paintFocusRing(painter, QRectF(rect()), Metrics::setControlRadius);
}

} // namespace talvo

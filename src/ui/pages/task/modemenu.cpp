/*
 * Draws the mode chip and its menu, and turns a pick into the picked signal. The constructor makes
 * one action per entry of PermissionsModel::modes(), and update() later pairs actions and modes by
 * position, so both must keep one order. A pick leaves the chip's words alone: they change when
 * the owner calls update(). sizeHint() and paintEvent() share the spacing constants and must
 * change together.
 */
#include "ui/pages/task/modemenu.h"

#include "core/settings/permissionsmodel.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

constexpr int modeChipHeight = 22;
constexpr int leading = 9;
constexpr int trailing = 8;
constexpr int modeChevronGap = 3;
constexpr int chevronSize = 8;

// A mode that modes() does not list gives an empty ModeText, which leaves the chip without words.
PermissionsModel::ModeText textOf(RunnerMode mode)
{
    for (const PermissionsModel::ModeText &text : PermissionsModel::modes())
        if (text.mode == mode)
            return text;
    return {};
}

} // namespace

ModeMenu::ModeMenu(QWidget *parent)
    : QToolButton(parent)
    , m_group(new QActionGroup(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(fontFor(FontRole::caption));
    auto *menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    m_group->setExclusive(true);
    for (const PermissionsModel::ModeText &text : PermissionsModel::modes()) {
        QAction *action = menu->addAction(text.label);
        action->setCheckable(true);
        action->setToolTip(text.about);
        m_group->addAction(action);
        m_actions.append(action);
        // Unlike toggled, triggered is not emitted by setChecked(), so update() can move the check
        // without asking for a mode. It does fire for the action already checked.
        connect(action, &QAction::triggered, this, [this, mode = text.mode] { Q_EMIT picked(mode); });
    }
    setMenu(menu);
    update(RunnerMode::ask, false);
}

void ModeMenu::update(RunnerMode current, bool busy)
{
    m_current = current;
    const PermissionsModel::ModeText text = textOf(current);
    // The menu checks a picked action by itself, so the checks are set again here to match the
    // mode given.
    for (qsizetype i = 0; i < m_actions.size(); ++i)
        m_actions.at(i)->setChecked(PermissionsModel::modes().at(i).mode == current);
    setText(text.label);
    setToolTip(tr("Mode: %1").arg(text.about));
    setAccessibleName(tr("Mode: %1").arg(text.label));
    setEnabled(!busy);
    updateGeometry();
    // Qualified because this class's own update() hides QWidget's repaint.
    QWidget::update();
}

QSize ModeMenu::sizeHint() const
{
    const int words = fontMetrics().horizontalAdvance(text());
    return {leading + words + modeChevronGap + chevronSize + trailing, modeChipHeight};
}

void ModeMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white08);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::focusRing, Metrics::focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2, box.height() / 2);
    }
    painter.setOpacity(isEnabled() ? 1.0 : Metrics::disabledOpacity);
    painter.setPen(Palette::textSecondary);
    painter.setFont(font());
    // With words 40 wide the text spans 9 to 49, but right() is 48, the last pixel inside. The + 1
    // below makes up for that: the chevron runs from 52 to 60 and leaves the trailing 8 of a chip
    // 68 wide.
    const QRect words(leading, 0, fontMetrics().horizontalAdvance(text()), height());
    painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft, text());
    // The chevron is part of the label, so the style's own indicator is never drawn.
    const qreal x = words.right() + modeChevronGap + 1;
    const qreal y = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(x, y - 2);
    chevron.lineTo(x + chevronSize / 2.0, y + 2);
    chevron.lineTo(x + chevronSize, y - 2);
    painter.setPen(QPen(Palette::textSecondary, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

} // namespace talvo

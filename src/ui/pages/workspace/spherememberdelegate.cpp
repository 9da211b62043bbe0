/*
 * Lays out, paints and handles clicks for the rows of the member and invitation lists, whose
 * buttons are drawn rather than being widgets. The two subclasses at the end say which controls
 * and texts a row has, and the shared base does the rest. Sizing, painting and hit testing all go
 * through the same helpers, so a control is pressed where it was drawn and a text gets the height
 * it was measured for. A click on a control that has an action leaves as the acted signal, and the
 * delegate itself changes nothing in the model. Measured text heights are cached, as views ask for
 * them often.
 */
#include "ui/pages/workspace/spherememberdelegate.h"

#include "core/models/spherememberlistmodel.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setbuttonstyle.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

constexpr int controlGap = 8;

// Made once: a thousand rows ask for them at every layout.
const QFont &memberNameFont()
{
    static const QFont font = fontFor(FontRole::reading);
    return font;
}
const QFont &detailFont()
{
    static const QFont font = fontFor(FontRole::caption);
    return font;
}
const QFont &keyFont()
{
    static const QFont font = fontFor(FontRole::code);
    return font;
}
const QFont &faceFont()
{
    static const QFont font = fontFor(FontRole::body);
    return font;
}
const QFontMetrics &nameMetrics()
{
    static const QFontMetrics metrics(memberNameFont());
    return metrics;
}
const QFontMetrics &detailMetrics()
{
    static const QFontMetrics metrics(detailFont());
    return metrics;
}
const QFontMetrics &keyMetrics()
{
    static const QFontMetrics metrics(keyFont());
    return metrics;
}
const QFontMetrics &faceMetrics()
{
    static const QFontMetrics metrics(faceFont());
    return metrics;
}

// Sizes are worked out from the viewport, since the option's rectangle need not hold the row's
// final width while the view is still laying out. paint() wraps to the row's own width, so the
// heights fit as long as the two widths agree.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// In viewport coordinates, the same as option.rect in a view. Without a view, (-1, -1) stands for
// no cursor.
QPoint cursorIn(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->mapFromGlobal(QCursor::pos());
    return {-1, -1};
}

// Both the placing of controls and the width left for the text depend on this size, so a change
// here moves the two together.
QSize controlSize(const PaintedControl &control)
{
    if (control.kind == PaintedControl::Kind::button)
        return SetButtonStyle::sizeFor(control.text, SetButtonStyle::font());
    const QFontMetrics &metrics = faceMetrics();
    // A menu's face gets the button's room around it, so that it reads as something to press.
    const int pad = control.kind == PaintedControl::Kind::menu ? 16 : 0;
    return {metrics.horizontalAdvance(control.text) + pad,
            control.kind == PaintedControl::Kind::menu ? 28 : metrics.height()};
}

} // namespace

// Places the controls from the right edge inwards, walking the list backwards so that its last
// entry ends up rightmost, and centres each one vertically.
QList<PaintedControl> SphereRowDelegate::controls(const QRect &rect, const QModelIndex &index) const
{
    QList<PaintedControl> placed = controlsOf(index);
    // QRect::right() is the last pixel inside, so the 1 makes this the edge just past it. With a
    // row from 0 to 599 and an inset of 16 it is 584; a control 80 wide then starts at 504, and
    // the next one to its left ends before 496.
    int right = rect.right() - Metrics::setRowInsets.right() + 1;
    for (qsizetype i = placed.size() - 1; i >= 0; --i) {
        const QSize size = controlSize(placed.at(i));
        placed[i].rect =
            QRect(right - size.width(), rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + controlGap;
    }
    return placed;
}

// The width left for the texts beside the controls. The sum counts a gap for each control, and the
// last line swaps one of them for the wider row gap: controls of 80 and 60 give 156, and with
// setRowGap they take 80 + 8 + 60 + setRowGap. The floor of 40 keeps the wrapping from getting a
// zero or negative width in a narrow row.
int SphereRowDelegate::detailWidth(int rowWidth, const QModelIndex &index) const
{
    int controls = 0;
    for (const PaintedControl &control : controlsOf(index))
        controls += controlSize(control).width() + controlGap;
    return std::max(40,
                    rowWidth - Metrics::setRowInsets.left() - Metrics::setRowInsets.right() - controls
                        - (controls > 0 ? Metrics::setRowGap - controlGap : 0));
}

// Height of a detail or key text wrapped to the given width, from two caches: the natural size by
// text, and the wrapped height by text and width. The fonts are made once and stay the same, so
// neither cache has to be keyed by font.
int SphereRowDelegate::wrappedHeight(Face face, const QString &text, int width) const
{
    const bool isKey = face == Face::key;
    const QFontMetrics &metrics = isKey ? keyMetrics() : detailMetrics();
    // A key has no words: it breaks anywhere rather than run on under the controls.
    const int wrap = isKey ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    // A text that fits on its lines unwrapped is as tall at any width that holds it, and a
    // new width then wraps nothing.
    auto natural = m_natural.constFind({isKey, text});
    // The text is measured in a box far wider than a row, without wrap flags, so it breaks only at
    // its own line breaks. Clearing comes before the insert, which keeps the new iterator valid.
    if (natural == m_natural.cend()) {
        if (m_natural.size() > 8192)
            m_natural.clear();
        natural = m_natural.insert({isKey, text},
                                   metrics.boundingRect(QRect(0, 0, 1 << 20, 100000), Qt::AlignLeft, text).size());
    }
    // A text 200 wide returns here from a width of 201 up; at exactly 200 it takes the wrapping
    // path below.
    if (width > natural->width())
        return natural->height();
    const QPair<QPair<bool, int>, QString> key({isKey, width}, text);
    const auto known = m_heights.constFind(key);
    if (known != m_heights.cend())
        return *known;
    if (m_heights.size() > 8192)
        m_heights.clear(); // widths the page no longer has
    const int height = metrics.boundingRect(QRect(0, 0, width, 100000), wrap | Qt::AlignLeft, text).height();
    m_heights.insert(key, height);
    return height;
}

// Adds up the heights of name, detail and key. An empty detail or key brings neither its height
// nor the gap above it, and paint() reads a height of zero as a text that is absent.
SphereRowDelegate::Block SphereRowDelegate::block(const QModelIndex &index, int textWidth) const
{
    Block made;
    made.height = nameMetrics().height();
    const QString detail = detailOf(index);
    if (!detail.isEmpty()) {
        made.detail = wrappedHeight(Face::detail, detail, textWidth);
        made.height += Metrics::setLabelGap + made.detail;
    }
    const QString key = keyOf(index);
    if (!key.isEmpty()) {
        made.key = wrappedHeight(Face::key, key, textWidth);
        made.height += Metrics::setLabelGap + made.key;
    }
    return made;
}

QSize SphereRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = viewWidth(option);
    const int height =
        Metrics::setRowInsets.top() + block(index, detailWidth(width, index)).height + Metrics::setRowInsets.bottom();
    // A short block still gets the standard row height; paint() centres the block in the space
    // left over.
    return {width, std::max(height, Metrics::setRowHeight)};
}

// Has to use the same widths, fonts and wrap flags as the measuring helpers, or texts get cut off
// or run into each other.
void SphereRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view hands the same painter on to other rows, so pen, brush, font and render hint are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // The card's hairline between rows; the first row's is the card's own.
    if (index.row() > 0) {
        painter->setPen(QPen(Palette::white08, 1));
        // The half pixel centres the 1 px pen on the row's top pixel line, so antialiasing does
        // not smear it over two. The 1 added to right() reaches the row's true edge.
        painter->drawLine(QPointF(row.left(), row.top() + 0.5), QPointF(row.right() + 1, row.top() + 0.5));
    }

    const QList<PaintedControl> placed = controls(row, index);
    const int textLeft = row.left() + Metrics::setRowInsets.left();
    const int textWidth = detailWidth(row.width(), index);
    const QFontMetrics &names = nameMetrics();
    const Block text = block(index, textWidth);
    int y = row.top() + (row.height() - text.height) / 2;
    painter->setFont(memberNameFont());
    painter->setPen(Palette::text);
    // The name stays on one line and is elided, which is why block() counts a single line height
    // for it whatever its length.
    painter->drawText(QRect(textLeft, y, textWidth, names.height()), Qt::AlignLeft | Qt::TextSingleLine,
                      names.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += names.height();
    if (text.detail) {
        y += Metrics::setLabelGap;
        painter->setFont(detailFont());
        painter->setPen(Palette::textTertiary);
        painter->drawText(QRect(textLeft, y, textWidth, text.detail), Qt::TextWordWrap | Qt::AlignLeft,
                          detailOf(index));
        y += text.detail;
    }
    if (text.key) {
        y += Metrics::setLabelGap;
        painter->setFont(keyFont());
        painter->setPen(Palette::textSecondary);
        painter->drawText(QRect(textLeft, y, textWidth, text.key), Qt::TextWrapAnywhere | Qt::AlignLeft, keyOf(index));
    }

    const QPoint cursor = cursorIn(option);
    const bool rowHot = option.state & QStyle::State_MouseOver;
    const bool enabled = option.state & QStyle::State_Enabled;
    for (const PaintedControl &control : placed) {
        // The row's hover state is tested as well as the position, so a control lights up only in
        // the row that the view reports as under the mouse.
        const bool hot = enabled && rowHot && control.rect.contains(cursor);
        switch (control.kind) {
        case PaintedControl::Kind::button: {
            SetButtonStyle::Look look;
            look.enabled = enabled;
            look.hot = hot ? 1 : 0;
            look.destructive = control.destructive;
            SetButtonStyle::paint(painter, control.rect, control.text, SetButtonStyle::font(), look);
            break;
        }
        case PaintedControl::Kind::menu:
            if (hot) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(Palette::white06);
                painter->drawRoundedRect(QRectF(control.rect), 7, 7);
            }
            // A menu is drawn as its text over the hover background, so it shares the drawing
            // below and differs there in colour alone.
            [[fallthrough]];
        case PaintedControl::Kind::text:
            painter->setFont(faceFont());
            painter->setPen(control.kind == PaintedControl::Kind::menu ? Palette::textSecondary
                                                                       : Palette::textTertiary);
            painter->drawText(control.rect, Qt::AlignCenter | Qt::TextSingleLine, control.text);
            break;
        }
    }

    // The keyboard's place: Return, Space or the menu key opens the row's actions.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(Palette::focusRing, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(3, 3, -3, -3), 8, 8);
    }
    painter->restore();
}

// Turns left clicks on the painted controls into the acted signal. Positions are worked out afresh
// from option.rect, so they match what paint() drew. Other event types, double clicks among them,
// go to the base class; other mouse buttons are left unhandled.
bool SphereRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    for (const PaintedControl &control : controls(option.rect, index)) {
        // An empty action marks a control that is mere text, such as a fixed role, and a click on
        // it counts as a click on the bare row.
        if (control.action.isEmpty() || !control.rect.contains(mouse->position().toPoint()))
            continue;
        // The press is claimed without acting, and the signal waits for the release.
        if (event->type() == QEvent::MouseButtonRelease) {
            // The control's lower left corner, in global coordinates when there is a view, gives
            // the receiver a place to open a menu under the control.
            QPoint at = control.rect.bottomLeft();
            if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
                at = view->viewport()->mapToGlobal(at);
            Q_EMIT acted(index, control.action, at);
        }
        return true;
    }
    return false;
}

// The order here is the order on screen from left to right. The rectangles stay empty until
// controls() fills them in, and the action strings are what acted carries to its receiver.
QList<PaintedControl> SphereMemberDelegate::controlsOf(const QModelIndex &index) const
{
    QList<PaintedControl> controls;
    // A changed key puts the compare button in the role's place, so the role is neither shown nor
    // open to change in that row until the key role is no longer valid.
    if (index.data(SphereMemberListModel::ChangedKeyRole).isValid()) {
        controls.append(PaintedControl{QStringLiteral("compare"), tr("Compare new key")});
    } else {
        const QString face = index.data(SphereMemberListModel::RoleFaceRole).toString();
        // A valid role item makes the face a menu with an action; without one the same face is
        // plain text that ignores clicks.
        if (index.data(SphereMemberListModel::RoleItemRole).isValid())
            controls.append(PaintedControl{
                QStringLiteral("role"), face + QStringLiteral(" \u25be"), {}, PaintedControl::Kind::menu});
        else
            controls.append(PaintedControl{{}, face, {}, PaintedControl::Kind::text});
    }
    // Appended last, so it sits at the right edge whichever control comes before it.
    if (index.data(SphereMemberListModel::RemovableRole).toBool())
        controls.append(PaintedControl{QStringLiteral("remove"), tr("Remove"), {}, PaintedControl::Kind::button, true});
    return controls;
}

QString SphereMemberDelegate::detailOf(const QModelIndex &index) const
{
    return index.data(SphereMemberListModel::DetailRole).toString();
}

QString SphereMemberDelegate::keyOf(const QModelIndex &index) const
{
    return index.data(SphereMemberListModel::KeyRole).toString();
}

// The same pair for each invitation, whatever the index: a label without an action, and the button
// that withdraws the invitation.
QList<PaintedControl> SphereInvitationDelegate::controlsOf(const QModelIndex &) const
{
    return {PaintedControl{{}, tr("Invited"), {}, PaintedControl::Kind::text},
            PaintedControl{QStringLiteral("cancel"), tr("Cancel invite"), {}, PaintedControl::Kind::button}};
}

// Being empty, it makes block() leave out the detail line and its gap.
QString SphereInvitationDelegate::detailOf(const QModelIndex &) const { return {}; }

} // namespace talvo

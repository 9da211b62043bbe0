/*
 * Draws the sidebar's task list and turns mouse, keyboard and rename events into changes of the
 * shared ChatState. The view holds the hover, editor and motion state; the delegate paints rows
 * from it and from the model, and gathers the areas that pulse. Clicks and keys meet in
 * activate(), which changes the state and not the rows. Renaming starts from the state as well:
 * followRenaming() opens the field, and its outcome returns through renamed(). Hover fades and
 * pulses are two separate subscriptions to the shared AnimationClock, each held while it has
 * something to move.
 */
#include "ui/window/sidebar/sidebarlist.h"

#include "core/app/chatstate.h"
#include "core/feed/feedactions.h"
#include "core/platform/reducemotion.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/placename.h"
#include "core/records/workmark.h"
#include "ui/design/agentmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/bones.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/symbols.h"
#include "ui/design/taskmenu.h"
#include "ui/design/workmarkview.h"
#include "ui/window/sidebar/renamefield.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace talvo {

namespace {

// Row heights, painted parts and clickable parts are all built from these, so a changed value must
// suit sizeHint(), paint() and the rectangle helpers together.
constexpr int listInset = 10;
constexpr int taskHeight = 34;
constexpr int headHeight = 26;
constexpr int headAbove = 4;
constexpr int groupGap = 12;
constexpr int markWidth = 14;
constexpr int markGap = 8;
constexpr int badgeWidth = 22;
constexpr int badgeBefore = 4;
constexpr int badgeAfter = 5;
constexpr qreal listRowRadius = 6;
constexpr qreal hoverMs = 280;

// The hover curve's ease, from the fraction of its time gone.
qreal eased(qreal t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve made(QEasingCurve::BezierSpline);
        made.addCubicBezierSegment(QPointF(0.22, 0.61), QPointF(0.36, 1.0), QPointF(1, 1));
        return made;
    }();
    // Stored hover fractions move evenly with time and are bent only here, when painted. A fade
    // that turns back halfway therefore returns along the same curve without a jump.
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// At t = 0 the result is `from`, at t = 1 it is `to`. Alpha is mixed as well, so a fill that
// starts from Qt::transparent grows in.
QColor mixed(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Picks one mark by rank: fresh goes before any status, then needs and done, and only a running
// row looks at `queued`. A done row that is also queued still shows done.
WorkMark markOf(const SidebarRow &row)
{
    if (row.fresh)
        return WorkMark::newWork;
    switch (row.status) {
    case WorkStatus::needs:
        return WorkMark::needs;
    case WorkStatus::done:
        return WorkMark::done;
    case WorkStatus::running:
        break;
    }
    return row.queued ? WorkMark::queued : WorkMark::working;
}

void fill(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, listRowRadius, listRowRadius);
}

// The keyboard's row: every kind a Tab or an arrow can land on shows it.
void paintRowFocus(QPainter &painter, const QRectF &box)
{
    painter.setPen(QPen(Palette::focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    // The inset is half of the 2 px pen, so the whole stroke stays inside the row.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), listRowRadius, listRowRadius);
}

// The text on one line; past the box's width it fades out over the last 24 px.
void paintFaded(QPainter &painter, const QRect &box, const QString &text, const QFont &font, const QColor &colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    // Text that fits is drawn directly; only longer text takes the way through the fading layer.
    if (painter.fontMetrics().horizontalAdvance(text) <= box.width()) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    paintEdgeFaded(painter, box, [&](QPainter &layer) {
        layer.setFont(font);
        layer.setPen(colour);
        // The box is widened far past its edge so that the text is not clipped by its own
        // rectangle; the edge fade is what ends it.
        layer.drawText(QRectF(box).adjusted(0, 0, 10000, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       text);
    });
}

} // namespace

SidebarDelegate::SidebarDelegate(SidebarListView &view)
    : QStyledItemDelegate(&view)
    , m_view(view)
{
}

QRect SidebarDelegate::titleRect(const QRect &rect)
{
    // QRect's right() is the last pixel inside. For a row 220 px wide starting at 0, the title
    // begins at 10 + 14 + 8 = 32 and ends at 219 - 5 - 22 - 4 = 188.
    const int left = rect.left() + listInset + markWidth + markGap;
    const int right = rect.right() - badgeAfter - badgeWidth - badgeBefore;
    return QRect(QPoint(left, rect.top()), QPoint(right, rect.top() + taskHeight - 1));
}

QRect SidebarDelegate::ellipsisRect(const QRect &rect)
{
    // In the same 220 px row the square starts at x = 219 + 1 - 5 - 22 = 193, four pixels after
    // the title's end, and at y = (34 - 22) / 2 = 6. The status mark is painted in it too, and
    // editorEvent() tests clicks against it.
    return QRect(rect.right() + 1 - badgeAfter - badgeWidth, rect.top() + (taskHeight - badgeWidth) / 2, badgeWidth,
                 badgeWidth);
}

QRect SidebarDelegate::headNameRect(const QRect &rect, const QString &label)
{
    // Painting, clicks and the tooltip all use this rectangle, so what is underlined is also what
    // opens. It includes the inset before the label and 4 px after it.
    const QFontMetrics metrics(sidebarFont(12));
    return QRect(rect.left(), rect.top() + headAbove, listInset + metrics.horizontalAdvance(label) + 4, headHeight);
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const SidebarRow &row = m_view.sidebarModel().row(index.row());
    // The space after a group belongs to its last row: a task is 34 + 1 = 35 px high, or 47 when
    // it ends the group. paint() draws from the top and leaves the rest bare.
    const int gap = row.endsGroup ? groupGap : 0;
    // The option may come without a width; the viewport's is used then, since the height of
    // wrapped text depends on it.
    const int width = option.rect.width() > 0 ? option.rect.width() : m_view.viewport()->width();
    switch (row.kind) {
    case SidebarRow::Kind::newTask:
        return {width, taskHeight + 8};
    case SidebarRow::Kind::head:
        return {width, headAbove + headHeight + gap};
    case SidebarRow::Kind::task:
        return {width, taskHeight + 1 + gap};
    case SidebarRow::Kind::more:
        return {width, 30 + gap};
    case SidebarRow::Kind::bone:
        return {width, taskHeight};
    case SidebarRow::Kind::empty: {
        // The text is measured at the width it will be painted at, in a box tall enough not to
        // limit it. The 12 px added are the 6 above and 6 below that paint() leaves. The width is
        // kept at 1 or more for a very narrow list.
        const QFontMetrics metrics(sidebarFont(12));
        const QRect text =
            metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * listInset), 10000), Qt::TextWordWrap, row.label);
        return {width, text.height() + 12};
    }
    }
    return {width, taskHeight};
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect rect = option.rect;
    // A tick repaints a few marks, but the list paints every row within their bounds.
    if (!m_view.exposes(rect))
        return;
    const SidebarRow &row = m_view.sidebarModel().row(index.row());
    // Two different things: `hover` is how far the fade has come, `hovering` whether the pointer
    // is on the row now. After the pointer leaves, `hover` is above 0 for a while although
    // `hovering` is false.
    const qreal hover = eased(m_view.hoverFraction(row.id));
    const bool hovering = m_view.hovered() == row.id;
    const bool focused = (option.state & QStyle::State_HasFocus) && m_view.hasFocus();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
    case SidebarRow::Kind::newTask: {
        const QRectF box(rect.left(), rect.top(), rect.width(), taskHeight);
        if (hover > 0)
            fill(p, box, mixed(Qt::transparent, Palette::white06, hover));
        const QColor colour = mixed(Palette::white80, Palette::text, hover);
        paintSymbol(p, QRectF(box.left() + listInset + 1.5, box.center().y() - 6.5, 13, 13), QStringLiteral("plus"),
                    colour);
        p.setFont(sidebarFont(14));
        p.setPen(colour);
        p.drawText(box.adjusted(listInset + 16 + 10, 0, -listInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   SidebarModel::spokenText(row));
        if (focused)
            paintRowFocus(p, box);
        break;
    }
    case SidebarRow::Kind::head: {
        const QRect band(rect.left(), rect.top() + headAbove, rect.width(), headHeight);
        // The option does not tell where in the row the pointer is, so it is asked for here.
        // mouseMoveEvent() repaints on each move to keep this current.
        const QPoint pointer = m_view.viewport()->mapFromGlobal(QCursor::pos());
        const QRect name = headNameRect(rect, row.label);
        // A head with a type has two targets: its name opens the group and the remainder folds it.
        // Over the name only the name lights up and is underlined; elsewhere on the row the label,
        // chevron and count brighten together.
        const bool overName = hovering && row.type && name.contains(pointer);
        const QColor rest = hovering && !overName ? Palette::textSecondary : Palette::white40;
        int left = band.left();
        p.setFont(sidebarFont(12));
        if (row.type) {
            QFont font = sidebarFont(12);
            font.setUnderline(overName);
            p.setFont(font);
            p.setPen(overName ? Palette::text : (hovering ? Palette::textSecondary : Palette::white40));
            p.drawText(name.adjusted(listInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.label);
            left = name.right() + 1;
            p.setFont(sidebarFont(12));
        } else {
            // Both branches bring the chevron to the same x: the 10 px inset, the label's width
            // and 4 px more.
            left += listInset;
            p.setPen(rest);
            const int labelWidth = p.fontMetrics().horizontalAdvance(row.label);
            p.drawText(QRect(left, band.top(), labelWidth, band.height()), Qt::AlignLeft | Qt::AlignVCenter, row.label);
            left += labelWidth + 4;
        }
        // The chevron, down while open, turned over while folded.
        const QRectF chevron(left, band.center().y() - 4.5, 9, 9);
        // Painters turn about their origin, so the chevron's centre is moved there, turned and
        // moved back. The restore keeps the turn from the count and dot below.
        p.save();
        p.translate(chevron.center());
        p.rotate(row.open ? 0 : 180);
        p.translate(-chevron.center());
        paintSymbol(p, chevron, QStringLiteral("chevron.down"), rest);
        p.restore();
        // A running edge, filled from the right: the count first, then the dot beside it. Without
        // a count the dot takes the edge itself.
        int right = band.right() - listInset;
        if (row.count >= 1) {
            const QString count = QString::number(row.count);
            const int width = p.fontMetrics().horizontalAdvance(count);
            p.setPen(rest);
            p.drawText(QRect(right - width + 1, band.top(), width, band.height()), Qt::AlignRight | Qt::AlignVCenter,
                       count);
            right -= width + 4;
        }
        // Only a folded head shows this dot: the rows that would carry the mark themselves are
        // hidden then.
        if (!row.open && row.needs >= 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::orange);
            p.drawEllipse(QRectF(right - 6, band.center().y() - 3, 6, 6));
        }
        if (focused)
            paintRowFocus(p, QRectF(band));
        break;
    }
    case SidebarRow::Kind::task: {
        const QRect box(rect.left(), rect.top(), rect.width(), taskHeight);
        // True only for a rename that takes place in this list. The title is then left out,
        // because the field over it has a transparent base and the old text would show through.
        const bool editing = m_view.state().renaming() && m_view.state().renaming()->id == row.id
            && !m_view.state().renaming()->inBar;
        if (row.selected)
            fill(p, box, Palette::white10);
        else if (hover > 0)
            fill(p, box, mixed(Qt::transparent, Palette::white06, hover));
        const bool done = row.status == WorkStatus::done;
        const QRectF mark(box.left() + listInset, box.center().y() - 7, markWidth, markWidth);
        // A pulse's tick repaints only its mark: the row's title is not laid out again.
        if (m_view.exposes(mark.toAlignedRect()))
            paintAgentMark(p, mark.adjusted(1, 1, -1, -1), row.job->agent,
                           done ? Palette::white40 : Palette::textTertiary);
        if (!editing && m_view.exposes(titleRect(rect))) {
            const QColor rest = done ? Palette::white40 : Palette::white90;
            const QColor colour = row.selected ? Palette::white100 : mixed(rest, Palette::white100, hover);
            paintFaded(p, titleRect(rect), displayTitle(*row.job), sidebarFont(14), colour);
        }
        const QRectF badge = ellipsisRect(rect);
        const WorkMark workMark = markOf(row);
        // Gathers where a pulse has to be repainted. The region goes to the view after the paint,
        // and the next ticks update just those squares.
        if (workMark == WorkMark::working)
            m_motion += badge.toAlignedRect();
        // Mark and ellipsis share one square and cross over: at a hover of 0.25 the mark has 75%
        // opacity and the ellipsis 25%.
        if (hover < 1) {
            p.save();
            p.setOpacity(1 - hover);
            const bool still = ReduceMotion::shared().isOn();
            paintWorkMark(p, badge, workMark, 8, WorkMarkView::pulseOpacity(AnimationClock::shared().now(), still));
            p.restore();
        }
        // Depends on the pointer and not on the fade alone, so the ellipsis goes at once when the
        // pointer leaves while the mark fades back in.
        if (hovering && !editing) {
            p.save();
            p.setOpacity(hover);
            // Turned by 90 degrees about the square's centre, so the dots stand one above the
            // other.
            p.translate(badge.center());
            p.rotate(90);
            p.translate(-badge.center());
            paintSymbol(p, QRectF(badge.center().x() - 6, badge.center().y() - 6, 12, 12), QStringLiteral("ellipsis"),
                        Palette::textSecondary);
            p.restore();
        }
        if (focused)
            paintRowFocus(p, QRectF(box));
        break;
    }
    case SidebarRow::Kind::more: {
        const QRectF box(rect.left(), rect.top(), rect.width(), 30);
        if (hover > 0)
            fill(p, box, mixed(Qt::transparent, Palette::white06, hover));
        p.setFont(sidebarFont(12));
        p.setPen(mixed(Palette::textTertiary, Palette::text, hover));
        p.drawText(box.adjusted(listInset, 0, -listInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   SidebarModel::spokenText(row));
        if (focused)
            paintRowFocus(p, box);
        break;
    }
    case SidebarRow::Kind::empty:
        p.setFont(sidebarFont(12));
        p.setPen(Palette::textTertiary);
        p.drawText(QRect(rect).adjusted(listInset, 6, -listInset, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   row.label);
        break;
    case SidebarRow::Kind::bone: {
        const bool still = ReduceMotion::shared().isOn();
        // The number follows the first five characters of the id; toInt() gives 0 when there is
        // none. Even numbers get 168 px and odd ones 120, cut to the row less both insets: in a
        // row of 150 px, 168 becomes 130.
        const int at = row.id.mid(5).toInt();
        const int width = std::min(at % 2 == 0 ? 168 : 120, rect.width() - 2 * listInset);
        const QRectF bar(rect.left() + listInset, rect.center().y() - 6, width, 12);
        m_motion += bar.toAlignedRect();
        // Affects only this row, since the restore at the end also brings back the opacity.
        p.setOpacity(still ? 1.0 : Bone::pulse(AnimationClock::shared().now()));
        fill(p, bar, Palette::white08);
        break;
    }
    }
    p.restore();
}

QWidget *SidebarDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const SidebarRow &row = m_view.sidebarModel().row(index.row());
    // Without an editor from here the view opens none, so only tasks can be renamed in place.
    if (row.kind != SidebarRow::Kind::task)
        return nullptr;
    // The callback runs later, when the rows may have changed or the view may be gone. It
    // therefore holds a guarded pointer and a copy of the job's id, not the row.
    QPointer<SidebarListView> view(&m_view);
    const QString id = row.job->id;
    auto *field = new RenameField(
        tr("Task name"), displayTitle(*row.job), sidebarFont(14), 60,
        [view, id](const std::optional<QString> &text) {
            if (view)
                view->renamed(id, text);
        },
        parent);
    field->installEventFilter(const_cast<SidebarDelegate *>(this));
    return field;
}

bool SidebarDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The field reports by itself; the view's own handling would commit or close it.
    if (qobject_cast<RenameField *>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

void SidebarDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // The field keeps what is typed through the row's changes.
}

// Nothing is written to the model from the editor; the typed name travels through renamed() and
// the state.
void SidebarDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const { }

void SidebarDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    // The field is 22 px high about the title's centre: in a row at 0 the centre is 16, so it
    // covers 5 to 26. The pixel taken on the left is added to the width, which keeps the right
    // edge in place.
    const QRect title = titleRect(option.rect);
    // The text starts where the title stood.
    editor->setGeometry(title.left() - 1, title.center().y() - 11, title.width() + 1, 22);
}

bool SidebarDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Reached from within QListView's release handling. The menu opened here is what
    // mouseReleaseEvent() looks for afterwards, so a click on the ellipsis does not also open the
    // task.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const SidebarRow &row = m_view.sidebarModel().row(index.row());
        if (mouse->button() == Qt::LeftButton && row.kind == SidebarRow::Kind::task
            && ellipsisRect(option.rect).contains(mouse->position().toPoint())) {
            m_view.openTaskMenu(index.row(), m_view.viewport()->mapToGlobal(ellipsisRect(option.rect).bottomLeft()));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

SidebarListView::SidebarListView(SidebarModel &model, FeedView feed, ChatState &state, WindowActions actions, Acts acts,
                                 QWidget *parent)
    : RowsListView(parent)
    , m_model(model)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_actions(std::move(actions))
    , m_acts(std::move(acts))
    , m_delegate(new SidebarDelegate(*this))
{
    setModel(&model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // The view keeps no selection of its own: the highlighted row comes from the model's
    // `selected`, and the keyboard's row is the current index.
    setSelectionMode(QAbstractItemView::NoSelection);
    // No click or key starts editing by itself; followRenaming() is the one place that opens the
    // field.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setAccessibleName(tr("Tasks"));
    // The list fills its part of the sidebar's card itself (see paintEvent): a viewport known to
    // be opaque is repainted alone when a mark pulses, not with the sidebar and every widget
    // between them.
    viewport()->setAutoFillBackground(false);
    // A promise that paintEvent() covers every pixel it is asked for. Without its fill, old
    // contents would stay visible between the rows.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    connect(&state, &ChatState::renamingChanged, this, &SidebarListView::followRenaming);
    // A row renamed while a search hid it gets its field once it is listed again.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &SidebarListView::followRenaming, Qt::QueuedConnection);
    // A row that comes, goes or grows is laid out again; an open editor stays with its row.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
}

RenameField *SidebarListView::renameField() const { return qobject_cast<RenameField *>(m_editor.data()); }

void SidebarListView::followRenaming()
{
    const std::optional<ChatState::Renaming> &renaming = m_state.renaming();
    // An empty id stands for no rename in this list, which includes a rename that is under way in
    // the bar.
    const QString wanted = renaming && !renaming->inBar ? renaming->id : QString();
    // Returns when the right row already has its field, or when none is wanted and none was. The
    // same id without a live field goes on, so a row that left the list and came back is opened
    // again.
    if (wanted == m_editing && (wanted.isEmpty() || m_editor))
        return;
    if (m_editor) {
        QWidget *editor = m_editor;
        // Forgotten before it is closed: closing can take the field's focus, and the report that
        // follows may lead back into this method.
        m_editor.clear();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Noted even if the row is not listed now. The call after the next inserted rows then finds an
    // id without a field and tries again.
    m_editing = wanted;
    if (wanted.isEmpty())
        return;
    const std::optional<int> row = m_model.rowOf(wanted);
    if (!row)
        return;
    const QModelIndex index = m_model.index(*row);
    scrollTo(index);
    // AllEditTriggers asks for the editor outright, so it opens although the view's own triggers
    // are switched off.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    m_editor = indexWidget(index);
    if (!m_editor) {
        // The open editor is not an index widget; find it among the viewport's children.
        for (RenameField *field : viewport()->findChildren<RenameField *>(Qt::FindDirectChildrenOnly)) {
            // A field that has reported may still be among the children while it waits to be
            // deleted, so finished ones are passed over.
            if (!field->isDone())
                m_editor = field;
        }
    }
    viewport()->update();
}

void SidebarListView::renamed(const QString &jobID, const std::optional<QString> &text)
{
    const std::optional<qsizetype> at = m_feed.store().rowOf(jobID);
    if (!at) {
        // The job left the store while its name was being typed. Ending the rename here also
        // closes the field through followRenaming().
        m_state.setRenaming(std::nullopt);
        return;
    }
    // After Escape `text` is unset and is handed on that way, so the state can tell giving up from
    // an empty name.
    const JobRow job = m_feed.store().jobs().row(*at);
    m_state.commitRename(*job, text, m_actions.renameJob);
}

TaskMenu *SidebarListView::openTaskMenu(int rowAt, const QPoint &at)
{
    // Null tells the caller that no menu was opened, be it for a row out of range or one that is
    // not a task.
    if (rowAt < 0 || rowAt >= m_model.rowCount())
        return nullptr;
    const SidebarRow &row = m_model.row(rowAt);
    if (row.kind != SidebarRow::Kind::task)
        return nullptr;
    // One menu at a time. The old one is deleted later, in case one of its own events is still
    // being handled.
    if (m_menu)
        m_menu->deleteLater();
    // Both ids are copied because the row belongs to the model and may change while the menu is
    // open. The trail is built from the job's id; renaming uses the row's id, which
    // followRenaming() looks up and paint() compares.
    const QString jobID = row.job->id;
    const QString rowID = row.id;
    QPointer<ChatState> state(&m_state);
    auto *menu = new TaskMenu(
        jobID, m_feed, m_state, m_actions,
        [state, jobID] {
            if (state)
                state->setTrail(WindowTrail{{WindowStep::job(jobID)}});
        },
        [state, jobID] {
            if (state)
                state->setTrail(WindowTrail{{WindowStep::job(jobID), WindowStep::talk()}});
        },
        [state, rowID] {
            if (state)
                state->setRenaming(ChatState::Renaming{rowID, false});
        },
        this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    menu->popup(at);
    return menu;
}

// Does what a row is for. `at` is the point clicked in the viewport; the keyboard gives none.
void SidebarListView::activate(int rowAt, std::optional<QPoint> at)
{
    if (rowAt < 0 || rowAt >= m_model.rowCount())
        return;
    // A copy, because changing the state below may rebuild the model's rows while this one is
    // still in use.
    const SidebarRow row = m_model.row(rowAt);
    switch (row.kind) {
    case SidebarRow::Kind::newTask:
        if (m_acts.newTask)
            m_acts.newTask();
        return;
    case SidebarRow::Kind::head: {
        const QRect rect = visualRect(m_model.index(rowAt));
        // Without a point this is false, so a key on a head folds the group and does not open it.
        if (row.type && at && SidebarDelegate::headNameRect(rect, row.label).contains(*at)) {
            m_state.setTrail(WindowTrail{{WindowStep::groupOf(*row.type)}});
            return;
        }
        QSet<QString> folded = m_state.folded();
        // remove() tells whether the group was in the set: a folded group is thereby opened, and
        // an open one is added. `more` below is switched in the same way.
        if (!folded.remove(row.group))
            folded.insert(row.group);
        m_state.setFolded(std::move(folded));
        return;
    }
    case SidebarRow::Kind::task:
        m_state.setTrail(WindowTrail{{WindowStep::job(row.job->id)}});
        return;
    case SidebarRow::Kind::more: {
        QSet<QString> more = m_state.more();
        if (!more.remove(row.group))
            more.insert(row.group);
        m_state.setMore(std::move(more));
        return;
    }
    case SidebarRow::Kind::empty:
    case SidebarRow::Kind::bone:
        return;
    }
}

void SidebarListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Looked up before the base class handles the release, so it is the row that was under the
    // pointer at that moment.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event); // the delegate's ellipsis first
    // The menu just opened from the ellipsis has used up this click.
    if (m_menu && m_menu->isVisible())
        return;
    if (event->button() == Qt::LeftButton && index.isValid())
        activate(index.row(), event->position().toPoint());
}

void SidebarListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (current.isValid() && menuKey) {
        // On a row that is not a task this opens nothing, but the key still counts as handled.
        openTaskMenu(current.row(), viewport()->mapToGlobal(visualRect(current).bottomLeft()));
        event->accept();
        return;
    }
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        const SidebarRow &row = m_model.row(current.row());
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            activate(current.row());
            event->accept();
            return;
        }
        // Space folds and opens heads only; on other rows it is left to the base class.
        if (event->key() == Qt::Key_Space && row.kind == SidebarRow::Kind::head) {
            activate(current.row());
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void SidebarListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && openTaskMenu(index.row(), event->globalPos()))
        event->accept();
}

void SidebarListView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? m_model.row(index.row()).id : QString());
    viewport()->update(); // a head's name follows the pointer within the row
}

void SidebarListView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHovered({});
}

void SidebarListView::setHovered(const QString &id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    // A new row starts from 0. One that is still fading out keeps its fraction, so returning to it
    // carries on from there.
    if (!id.isEmpty() && !m_fractions.contains(id))
        m_fractions.insert(id, 0);
    // One subscription moves all rows that fade. While it runs the clock is not started again,
    // because that would drop the time since the last tick.
    if (!m_hoverMoving) {
        m_hoverMoving = true;
        m_hoverClock.start();
        AnimationClock::shared().subscribe(this, AnimationClock::Rate::frame, [this] { stepHover(); });
    }
    viewport()->update();
}

void SidebarListView::stepHover()
{
    // restart() returns the milliseconds since the last tick, so the speed does not depend on the
    // frame rate: 14 ms give a step of 14 / 280 = 0.05.
    const qreal step = qreal(m_hoverClock.restart()) / hoverMs;
    bool moving = false;
    for (auto it = m_fractions.begin(); it != m_fractions.end();) {
        const qreal target = it.key() == m_hovered ? 1 : 0;
        // Moves toward the target without passing it: from 0.98 with a step of 0.05 the value
        // stops at 1, and from 0.02 going down it stops at 0.
        it.value() = target > it.value() ? std::min(target, it.value() + step) : std::max(target, it.value() - step);
        moving = moving || it.value() != target;
        // A row that has faded out is dropped, so the map does not grow with each row the pointer
        // crosses. erase() returns the next entry, hence no ++ in that branch.
        if (it.value() == 0 && target == 0)
            it = m_fractions.erase(it);
        else
            ++it;
    }
    // The end of the fade, or its first tick when motion is reduced: fractions then jump to their
    // targets and the clock is let go until the pointer changes rows.
    if (!moving || ReduceMotion::shared().isOn()) {
        for (auto it = m_fractions.begin(); it != m_fractions.end(); ++it)
            it.value() = it.key() == m_hovered ? 1 : 0;
        m_hoverMoving = false;
        AnimationClock::shared().unsubscribe(this, AnimationClock::Rate::frame);
    }
    viewport()->update();
}

bool SidebarListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    // The tip is worked out when asked for. A head gives one only over its name, the part that
    // opens the group, and a task row tells the place it runs on.
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    QString tip;
    if (index.isValid()) {
        const SidebarRow &row = m_model.row(index.row());
        if (row.kind == SidebarRow::Kind::task && m_actions.tasks)
            tip = tr("On %1").arg(placeInSentence(m_actions.tasks->placeName()));
        else if (row.kind == SidebarRow::Kind::head && row.type
                 && SidebarDelegate::headNameRect(visualRect(index), row.label).contains(help->pos()))
            tip = tr("Open %1").arg(row.label);
    }
    // Hiding matters when moving on to a row without a tip, where the previous one would stay.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip.toHtmlEscaped(), viewport());
    return true;
}

void SidebarListView::paintEvent(QPaintEvent *event)
{
    // The order counts: the delegate's motion is emptied first, the exposed region is set for its
    // exposes() tests, and the base paint then fills the motion anew.
    m_delegate->resetMotion();
    m_exposed = event->region();
    // A temporary painter, gone at the end of the statement, so QListView can open its own on the
    // same viewport.
    QPainter(viewport()).fillRect(event->rect(), Palette::card);
    QListView::paintEvent(event);
    m_exposed.reset();
    // What this paint found where it painted, and what earlier paints found elsewhere.
    m_motion = m_motion.subtracted(event->region()).united(m_delegate->motion());
    // The area of a mark that stopped pulsing was taken out and not found again. When the last one
    // goes the region is empty and the clock is let go here.
    followMotion();
}

void SidebarListView::followMotion()
{
    // Pulses run only while a row that pulses is on screen, and each tick repaints only the
    // parts that pulse, not their rows.
    const bool moving = !m_motion.isEmpty();
    // Called after each paint, so the flag keeps subscribing and unsubscribing in pairs. The
    // viewport is the subscriber here and the view itself the one for hover, so ending one leaves
    // the other running.
    if (moving && !m_clockFollowed) {
        m_clockFollowed = true;
        AnimationClock::shared().subscribe(viewport(), AnimationClock::Rate::frame,
                                           [this] { viewport()->update(m_motion); });
    } else if (!moving && m_clockFollowed) {
        m_clockFollowed = false;
        AnimationClock::shared().unsubscribe(viewport(), AnimationClock::Rate::frame);
    }
}

void SidebarListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // A mark scrolled out of view no longer moves anything on screen; one scrolled in is
    // found by the paint of the part uncovered.
    m_motion.translate(dx, dy);
    // A mark at y 6 to 27, scrolled by dy = -35, now lies at -29 to -8. It is outside the viewport
    // and is dropped.
    m_motion &= viewport()->rect();
    followMotion();
}

} // namespace talvo

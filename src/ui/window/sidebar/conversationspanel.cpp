/*
 * Shows the conversations as rows in the sidebar and turns clicks, keys and menu choices on them
 * into calls on the window's actions and the chat state. The delegate keeps no state of its own:
 * it asks the panel which row is hovered, open or being renamed, so a change to one of these needs
 * a repaint of the list's viewport. Hover, rename and menu callbacks refer to a conversation by
 * id, because row numbers shift when the model changes. A rename goes in a circle: the menu calls
 * startRename, the view asks the delegate for a field, the field reports to renamed, and that
 * calls startRename with an empty id to close it.
 */
#include "ui/window/sidebar/conversationspanel.h"

#include "core/app/chatstate.h"
#include "core/feed/conversationlist.h"
#include "core/models/conversationlistmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/reducemotion.h"
#include "core/platform/sleep.h"
#include "ui/design/bones.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/hoverfade.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/symbols.h"
#include "ui/design/widgetrows.h"
#include "ui/window/sidebar/renamefield.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace talvo {

namespace {

// The paint, size hint, hit test and editor geometry below share these pixel sizes, so a change
// here moves the painted row and its click areas together.
constexpr int conversationInset = 10;
constexpr int rowHeight = 34;
constexpr int headerHeight = 26;
constexpr qreal conversationRowRadius = 6;

QLabel *sentence(const QColor &colour)
{
    // Plain text keeps markup from being interpreted, since these labels also show a failure's
    // text and the user's search text.
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(sidebarFont(12));
    label->setContentsMargins(conversationInset, 6, conversationInset, 6);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

// The menu works on its own copy of the conversation, so it goes on describing the row it was
// opened for even if the model changes while it is up.
ConversationMenu::ConversationMenu(RunnerConversation conversation, WindowActions actions,
                                   std::function<void()> onRename, std::function<void()> onDelete, QWidget *parent)
    : QMenu(parent)
    , m_conversation(std::move(conversation))
    , m_actions(std::move(actions))
    , m_onRename(std::move(onRename))
    , m_onDelete(std::move(onDelete))
{
    connect(this, &QMenu::aboutToShow, this, &ConversationMenu::build);
}

void ConversationMenu::build()
{
    // aboutToShow comes before every showing, so without this a second showing would list the
    // actions twice.
    clear();
    const bool pinned = m_conversation.pinned;
    // The label and the request both come from the same captured value: a pinned conversation
    // offers "Unpin" and asks for pin(id, false). The callback holds copies and reads nothing from
    // the menu when it runs.
    addAction(pinned ? tr("Unpin") : tr("Pin"), this,
              [pin = m_actions.setConversationPinned, id = m_conversation.id, pinned] {
                  if (pin)
                      runDetached(pin(id, !pinned), Logger::runner(),
                                  QStringLiteral("pinning a conversation failed: "));
              });
    addAction(tr("Rename"), this, [rename = m_onRename] {
        if (rename)
            rename();
    });
    addSeparator();
    addAction(tr("Delete conversation"), this, [remove = m_onDelete] {
        if (remove)
            remove();
    });
}

ConversationDelegate::ConversationDelegate(ConversationsPanel &panel, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_panel(panel)
{
}

// Both the painting and the click test use this square, so the dots and their hit area agree.
// QRect::right() is the last pixel inside, hence the + 1: a row 240 wide starting at 0 has right()
// 239, so the square starts at 210, covers 210 to 231 and leaves 8 pixels free. Vertically it
// starts (34 - 22) / 2 = 6 pixels down.
QRect ConversationDelegate::ellipsisRect(const QRect &rect)
{
    return QRect(rect.right() + 1 - 8 - 22, rect.top() + (rowHeight - 22) / 2, 22, 22);
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ConversationListModel::Row &row = m_panel.model().row(index.row());
    // A row without a conversation is a header. The recent header is 26 + 8 = 34 high, and since
    // paint sets the text in the bottom 26 pixels, the extra 8 become a gap above it.
    if (!row.conversation)
        return {option.rect.width(), headerHeight + (row.id == u"header/recent" ? 8 : 0)};
    return {option.rect.width(), rowHeight};
}

void ConversationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ConversationListModel::Row &row = m_panel.model().row(index.row());
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (!row.conversation) {
        p.setFont(sidebarFont(12));
        p.setPen(Palette::white40);
        // Measured up from the bottom edge, so that the extra height stays above the text: a 34
        // high header at top 100 has bottom() 133, and its text box starts at 133 + 1 - 26 = 108.
        p.drawText(QRect(rect.left() + conversationInset, rect.bottom() + 1 - headerHeight,
                         rect.width() - 2 * conversationInset, headerHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.header);
        p.restore();
        return;
    }
    const RunnerConversation &conversation = *row.conversation;
    const bool hovering = m_panel.hovered() == row.id;
    const qreal hover = m_panel.hoverProgress(row.id);
    const bool open = m_panel.isOpen(row.id);
    const bool renaming = m_panel.renaming() == row.id;
    // The open look wins over the hover look, and an open row is filled at full strength whatever
    // its hover progress.
    if (open || hover > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(open ? Palette::white10 : partly(Palette::white06, hover));
        p.drawRoundedRect(QRectF(rect), conversationRowRadius, conversationRowRadius);
    }
    int left = rect.left() + conversationInset;
    // The pin moves the title 18 pixels to the right. It is left out during a rename, because the
    // field starts at the inset whether the conversation is pinned or not.
    if (conversation.pinned && !renaming) {
        paintSymbol(p, QRectF(left, rect.center().y() - 5, 10, 10), QStringLiteral("pin.fill"), Palette::textTertiary);
        left += 10 + 8;
    }
    const QRect trailing(rect.right() + 1 - 8 - 22, rect.top(), 22, rowHeight);
    if (!renaming) {
        // The title stops 4 pixels before the trailing square: in a row 240 wide it gets 210 - 4 -
        // 10 = 196 pixels, or 178 with a pin.
        const QRect title(left, rect.top(), trailing.left() - 4 - left, rowHeight);
        p.setFont(sidebarFont(14));
        const QColor colour = open ? Palette::white100 : easedColor(Palette::white90, Palette::white100, hover);
        if (p.fontMetrics().horizontalAdvance(conversation.title) <= title.width()) {
            p.setPen(colour);
            p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, conversation.title);
        } else {
            // The text is laid out in a box 10000 pixels wider than the title, so that the line
            // runs on past the edge and the fade, not the text layout, decides where it ends.
            paintEdgeFaded(p, title, [&](QPainter &layer) {
                layer.setFont(sidebarFont(14));
                layer.setPen(colour);
                layer.drawText(QRectF(title).adjusted(0, 0, 10000, 0),
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, conversation.title);
            });
        }
    }
    // The trailing square holds the dots under the pointer and the age otherwise. A row that is
    // both hovered and being renamed shows neither.
    if (hovering && !renaming) {
        const QRectF dots = ellipsisRect(rect);
        // Turns the painter a quarter about the square's centre, so that the ellipsis stands
        // upright. The turn stays in force after this branch.
        p.translate(dots.center());
        p.rotate(90);
        p.translate(-dots.center());
        paintSymbol(p, QRectF(dots.center().x() - 6, dots.center().y() - 6, 12, 12), QStringLiteral("ellipsis"),
                    Palette::textSecondary);
    } else if (!hovering) {
        const QString age = index.data(ConversationListModel::AgeRole).toString();
        p.setFont(sidebarFont(12));
        p.setPen(Palette::textTertiary);
        p.drawText(trailing.adjusted(-8, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, age);
    }
    if ((option.state & QStyle::State_HasFocus) && m_panel.list()->hasFocus()) {
        // The ellipsis branch may have left the painter turned, which would put the ring in the
        // wrong place. The outline is drawn 1 pixel inside the row, so its 2 pixel pen stays
        // within the row's bounds.
        p.resetTransform();
        p.setPen(QPen(Palette::focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), conversationRowRadius, conversationRowRadius);
    }
    p.restore();
}

// Called by the view when startRename opens a persistent editor. A header gets no field. The
// callback takes the id by value and a guarded pointer to the panel, so a report that comes after
// the panel is gone does nothing.
QWidget *ConversationDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    const ConversationListModel::Row &row = m_panel.model().row(index.row());
    if (!row.conversation)
        return nullptr;
    QPointer<ConversationsPanel> panel(&m_panel);
    auto *field = new RenameField(
        tr("Conversation name"), row.conversation->title, sidebarFont(14), 100,
        [panel, id = row.id](const std::optional<QString> &text) {
            if (panel)
                panel->renamed(id, text);
        },
        parent);
    field->installEventFilter(const_cast<ConversationDelegate *>(this));
    return field;
}

// The base class treats Tab, Enter, Escape and loss of focus in an editor as orders to commit or
// close it. Those are kept from the rename field, which ends its rename by reporting to the panel
// instead.
bool ConversationDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (qobject_cast<RenameField *>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

// The field gets its title when it is made. The default here would write the model's value into it
// again whenever the row's data changes, over what the user has typed.
void ConversationDelegate::setEditorData(QWidget *, const QModelIndex &) const { }

// Nothing is written to the model from the editor: the typed name travels through
// ConversationsPanel::renamed.
void ConversationDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const { }

// Covers the place of an unpinned title and leaves the trailing square free: in a row 240 wide the
// field is 240 - 10 - 8 - 22 - 4 = 196 pixels wide.
void ConversationDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    editor->setGeometry(option.rect.left() + conversationInset - 1, option.rect.center().y() - 11,
                        option.rect.width() - conversationInset - 8 - 22 - 4, 22);
}

// The model is built from m_feed, not from the parameter, which has been moved from by then. This
// relies on m_feed being declared before m_model, since members are initialised in the order of
// their declaration.
ConversationsPanel::ConversationsPanel(FeedView feed, ChatState &state, WindowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_actions(std::move(actions))
    , m_model(new ConversationListModel(m_feed.conversations(), m_feed.clock(), this))
    , m_sleep([](std::chrono::milliseconds wait, CancellationToken cancel) { return sleepFor(wait, cancel); })
{
    Motion::hover().applyTo(m_ease);
    m_ease.setStartValue(0.0);
    m_ease.setEndValue(1.0);
    // One animation drives both fades: the entered row rises with the value while the left row
    // falls from where it stood. With m_fallFrom at 0.6 and the value at 0.5, the left row is at
    // 0.3.
    connect(&m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rise = value.toReal();
        m_fall = m_fallFrom * (1 - m_rise);
        m_list->viewport()->update();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The state is opened with no conversation step of its own even when no action is set, and
    // after the action when there is one.
    m_new = new PanelRow(QStringLiteral("plus"), tr("New conversation"), [this] {
        if (m_actions.startNewConversation)
            m_actions.startNewConversation();
        m_state.open(std::nullopt);
    });
    column->addWidget(m_new);
    column->addSpacing(8);
    m_problem = sentence(Palette::errorText);
    m_problem->setContentsMargins(conversationInset, 0, conversationInset, 8);
    column->addWidget(m_problem);
    m_list = new RowsListView;
    m_list->setModel(m_model);
    // The delegate refers to the panel by reference. It belongs to the list, which the layout
    // makes a child of the panel, so it goes when the panel's children go.
    m_list->setItemDelegate(new ConversationDelegate(*this, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events would come only while a button is held, and rows would not
    // light up under the pointer.
    m_list->setMouseTracking(true);
    // The view's own selection and edit triggers are off: the delegate paints the open row from
    // the panel's state, and a rename starts through startRename. The current row still exists and
    // is what the keys act on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAccessibleName(tr("Conversations"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Two filters are needed, because a scroll area's mouse events arrive at its viewport while
    // key events arrive at the list itself.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_empty = sentence(Palette::textTertiary);
    column->addWidget(m_empty);
    m_bones = new RowBones(4);
    column->addWidget(m_bones);
    column->addStretch(0);

    const ConversationList &list = m_feed.conversations();
    connect(&list, &ConversationList::problemChanged, this, &ConversationsPanel::refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ConversationsPanel::refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ConversationsPanel::refreshEmpty);
    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &ConversationsPanel::refreshEmpty);
    // Which row counts as open depends on the trail, and no model data changes with it, so the
    // rows have to be repainted here.
    connect(&state, &ChatState::trailChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    // Comes last because it reads the model and sets the visibility of the list, both labels and
    // the bones, which must exist by now.
    refreshEmpty();
}

// Cancels a search still waiting or running. Its coroutine also holds a guarded pointer, so
// resuming later does not touch the panel.
ConversationsPanel::~ConversationsPanel()
{
    if (m_searching)
        m_searching->cancel();
}

// Being the shown conversation is not enough: the trail's last step must also be the talk step, so
// no row looks open at home or under another page.
bool ConversationsPanel::isOpen(const QString &id) const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    return m_feed.conversations().shown() == id && last && last->kind == WindowStep::Kind::talk;
}

RenameField *ConversationsPanel::renameField() const { return qobject_cast<RenameField *>(m_editor.data()); }

// Shows one of three things: the list when it has rows, the bones while a first load is under way,
// or else a sentence. The failure text above them is independent and can stand over a filled list.
void ConversationsPanel::refreshEmpty()
{
    const std::optional<QString> &problem = m_feed.conversations().problem();
    m_problem->setVisible(bool(problem));
    m_problem->setText(problem.value_or(QString()));
    const bool empty = m_model->rowCount() == 0;
    const FeedState &held = m_feed.state();
    // An empty list counts as loading only if no search is typed, the feed holds no items, and the
    // runner is still connecting with nothing kept to show. A search without matches therefore
    // gets the sentence, not the bones.
    const bool loading = empty && m_search.isEmpty() && m_feed.conversations().items().isEmpty()
        && held.runner.connection.state == RunnerConnection::State::connecting && !held.runner.showingKept;
    m_list->setVisible(!empty);
    m_bones->setVisible(loading);
    m_empty->setVisible(empty && !loading);
    m_empty->setText(m_search.isEmpty() ? tr("Nothing here yet. Ask Talvo for something and it shows up here.")
                                        : tr("No conversations match “%1”").arg(m_search));
}

void ConversationsPanel::setSearch(const QString &search)
{
    // A repeated text does not restart the wait. The second condition lets the very first call
    // through even when its text is empty, like the initial value.
    if (search == m_search && m_searching)
        return;
    m_search = search;
    m_model->setQuery(search); // the runner's answer to the text before goes at once
    refreshEmpty();
    // The older search is cancelled before its token is replaced, as afterwards nothing here could
    // reach it.
    if (m_searching)
        m_searching->cancel();
    const CancellationToken cancel;
    m_searching = cancel;
    // Without a runner search the titles filtered above are the whole result.
    if (!m_actions.searchConversations)
        return;
    // The lambda captures nothing and takes everything as parameters, because a coroutine's frame
    // keeps its parameters, whereas captures would go with the temporary lambda at the end of this
    // statement. After each co_await the panel may be gone or the text replaced, so both are
    // checked before going on.
    runDetached(
        [](QPointer<ConversationsPanel> self, Sleep sleep, decltype(m_actions.searchConversations) ask, QString text,
           CancellationToken cancel) -> QCoro::Task<> {
            auto waiting = sleep(searchWait, cancel);
            co_await waiting;
            if (!self || cancel.isCancelled())
                co_return;
            auto asking = ask(text, cancel);
            std::optional<QList<RunnerConversation>> found = co_await asking;
            // A newer text, or a panel gone, drops the answer.
            if (!self || cancel.isCancelled())
                co_return;
            self->m_model->setResults(std::move(found));
            self->refreshEmpty();
        }(this, m_sleep, m_actions.searchConversations, search, cancel),
        Logger::runner(), QStringLiteral("searching the conversations failed: "));
}

// Does nothing for a header or a row out of range, so callers may pass the row they hit. The id is
// copied before the state is opened, so the request does not depend on the model after that
// change.
void ConversationsPanel::openConversation(int rowAt)
{
    if (rowAt < 0 || rowAt >= m_model->rowCount() || !m_model->row(rowAt).conversation)
        return;
    const QString id = m_model->row(rowAt).id;
    m_state.open(std::nullopt);
    if (m_actions.openConversation)
        runDetached(m_actions.openConversation(id), Logger::runner(),
                    QStringLiteral("opening a conversation failed: "));
}

// Returns null for a header or a row out of range, which the context menu handling uses to let the
// event pass on.
ConversationMenu *ConversationsPanel::openMenu(int rowAt, const QPoint &at)
{
    if (rowAt < 0 || rowAt >= m_model->rowCount() || !m_model->row(rowAt).conversation)
        return nullptr;
    const RunnerConversation conversation = *m_model->row(rowAt).conversation;
    // A menu still around is deleted on a later turn of the event loop, as this call may have come
    // from within its own handling. m_menu is a guarded pointer and clears itself when a closed
    // menu is deleted.
    if (m_menu)
        m_menu->deleteLater();
    QPointer<ConversationsPanel> self(this);
    auto *menu = new ConversationMenu(
        conversation, m_actions,
        [self, id = conversation.id] {
            if (self)
                self->startRename(id);
        },
        [self, conversation] {
            // Deletes nothing yet: it hands the conversation to the chat state as the one being
            // deleted.
            if (self)
                self->m_state.setDeletingConversation(conversation);
        },
        this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // popup returns at once, so the menu is still open when the caller gets it.
    menu->popup(at);
    return menu;
}

// One rename runs at a time: any earlier field is closed before a new one opens. The row is looked
// up by id each time, since it may have moved since the rename began. An id with no conversation
// row just leaves no rename running.
void ConversationsPanel::startRename(const QString &id)
{
    if (m_renaming) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->row(row).id == *m_renaming)
                m_list->closePersistentEditor(m_model->index(row));
        }
    }
    m_editor.clear();
    m_renaming.reset();
    if (!id.isEmpty()) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->row(row).id != id || !m_model->row(row).conversation)
                continue;
            // Set once a matching row is found and before its field opens, so that a paint from
            // then on leaves out the title and the pin beneath the field.
            m_renaming = id;
            const QModelIndex index = m_model->index(row);
            m_list->openPersistentEditor(index);
            m_editor = m_list->indexWidget(index);
        }
    }
    // The title and pin are hidden or come back with the rename, which is a change the model does
    // not announce.
    m_list->viewport()->update();
}

// Without a text no request is made and the old name stays. The new name is sent to the runner and
// not put into the model here.
void ConversationsPanel::renamed(const QString &id, const std::optional<QString> &text)
{
    // Ends the rename in every case, on the next turn: the field is reporting now.
    QTimer::singleShot(0, this, [self = QPointer<ConversationsPanel>(this)] {
        if (self)
            self->startRename({});
    });
    if (text && m_actions.renameConversation)
        runDetached(m_actions.renameConversation(id, *text), Logger::runner(),
                    QStringLiteral("renaming a conversation failed: "));
}

qreal ConversationsPanel::hoverProgress(const QString &id) const
{
    // m_hovered and m_leaving are empty when no row is meant, so an empty id would otherwise match
    // one of them and get its progress.
    if (id.isEmpty())
        return 0;
    if (id == m_hovered)
        return m_rise;
    return id == m_leaving ? m_fall : 0;
}

// If row A has risen to 0.4 when the pointer enters B, A falls from 0.4 while B rises from 0;
// halfway, A is at 0.2 and B at 0.5. One left row is remembered, so a row still fading from an
// earlier move drops to 0 at once.
void ConversationsPanel::setHovered(const QString &id)
{
    if (id == m_hovered)
        return;
    // The row left fades from wherever its own fade had come.
    m_leaving = m_hovered;
    m_fallFrom = m_rise;
    m_hovered = id;
    m_ease.stop();
    // With reduced motion, or while the panel is hidden, the change takes its end values at once.
    // The animation was stopped above, so no later frame overwrites them.
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_rise = 1;
        m_fall = 0;
        m_list->viewport()->update();
        return;
    }
    m_rise = 0;
    m_fall = m_fallFrom;
    m_ease.start();
}

bool ConversationsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            // Headers and empty space give an empty id, which ends the hover. The event is not
            // consumed and still reaches the view.
            const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            const QString id = index.isValid() && m_model->row(index.row()).conversation ? m_model->row(index.row()).id
                                                                                         : QString();
            setHovered(id);
            break;
        }
        case QEvent::Leave:
            setHovered(QString());
            break;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (!index.isValid() || mouse->button() != Qt::LeftButton)
                break;
            const QRect rect = m_list->visualRect(index);
            // The dots' square is tested whether or not the dots are painted. In a row 240 wide, a
            // release at x 215 and 10 pixels down opens the menu, and one at x 100 opens the
            // conversation. The release is consumed even on a header, where both calls do nothing.
            if (ConversationDelegate::ellipsisRect(rect).contains(mouse->position().toPoint()))
                openMenu(index.row(),
                         m_list->viewport()->mapToGlobal(ConversationDelegate::ellipsisRect(rect).bottomLeft()));
            else
                openConversation(index.row());
            return true;
        }
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            const QModelIndex index = m_list->indexAt(menu->pos());
            // On a header or empty space no menu opens, and the event goes on its usual way.
            if (index.isValid() && openMenu(index.row(), menu->globalPos()))
                return true;
            break;
        }
        default:
            break;
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        // The keyboard ways to a context menu. F10 needs Shift and no other modifier, and the menu
        // opens under the current row, not at the pointer.
        const bool menuKey = key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (current.isValid() && menuKey) {
            openMenu(current.row(), m_list->viewport()->mapToGlobal(m_list->visualRect(current).bottomLeft()));
            return true;
        }
        // Return and the keypad's Enter are separate keys in Qt, so both are named. Other keys
        // fall through to the view, which moves the current row with the arrows.
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openConversation(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo

/*
 * Keeps the window's top bar in step with the trail of steps, the jobs, the conversations and the
 * updater. Their signals lead to refresh(), which takes a snapshot of what the crumbs should show,
 * compares it with the one last built, and has rebuildTrail() retitle or replace the widgets only
 * when the two differ. The chips on the right are worked out separately after that. Clicks and
 * renames mostly go the other way: they change the shared ChatState or call a window action, and
 * the bar follows from the signals that come back.
 */
#include "ui/window/titlebar.h"

#include "core/app/updater.h"
#include "core/feed/conversationlist.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/records/jobrules.h"
#include "ui/design/chipbutton.h"
#include "ui/design/iconbutton.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/design/taskmenu.h"
#include "ui/design/windowdragarea.h"
#include "ui/window/crumb.h"
#include "ui/window/sidebar/conversationspanel.h"
#include "ui/window/sidebar/renamefield.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr int backSize = 32;
constexpr int optionsSize = 28;
// The crumbs reach 6 px into their neighbours, so that their text lines up with the
// separators while their hover fill reaches past it: the room around them is that much less.
constexpr int crumbOverlap = Crumb::padding;
constexpr int afterBack = 8 - crumbOverlap;
constexpr int beforeOptions = 8 - crumbOverlap;
// With the 6 px overlap the gaps beside the crumbs come to 2 px each and a separator to 22 - 12 +
// 4 = 14 px, which still holds the 9 px chevron.
constexpr int separatorWidth = 22 - 2 * crumbOverlap + 2 * 2;
constexpr int flexibleLeast = 16;
constexpr int chipGapHome = 20;
constexpr int chipGapPage = 8;
constexpr int menuGap = 12;

// The chevron between two crumbs; decoration, read by nobody.
class CrumbSeparator : public QWidget
{
public:
    CrumbSeparator()
    {
        setFixedSize(separatorWidth, Crumb::crumbHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = Palette::textTertiary;
        colour.setAlphaF(0.6f);
        QRectF box(0, 0, 9, 9);
        box.moveCenter(QRectF(rect()).center());
        paintSymbol(painter, box, QStringLiteral("chevron.right"), colour);
    }
};

// The crumbs as one group, "Where you are".
class CrumbRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class GroupAccessible : public QAccessibleWidget
{
public:
    explicit GroupAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Grouping)
    {
    }
};

// Qt asks factories by meta-object class name, so CrumbRow needs its own Q_OBJECT: without it the
// name compared here would be QWidget's. Null passes other classes on to the next factory.
QAccessibleInterface *crumbRowAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(CrumbRow::staticMetaObject.className()))
        return nullptr;
    return new GroupAccessible(static_cast<QWidget *>(object));
}

// The rename field's place: as wide as the field may be, giving way when the bar is short.
class FieldRoom : public QWidget
{
public:
    explicit FieldRoom(QWidget *field)
    {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(field);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Both hints are constants, so the text being typed never moves the row. The Preferred policy
    // lets the layout shrink the room down to a quarter of the widest field.
    QSize sizeHint() const override { return {TitleBar::renameWidest, Crumb::crumbHeight}; }
    QSize minimumSizeHint() const override { return {TitleBar::renameWidest / 4, Crumb::crumbHeight}; }
};

// A widget rather than a layout spacing, because refreshChips() hides a gap together with its chip
// and can change its width.
QWidget *gap(int width)
{
    auto *made = new QWidget;
    made->setFixedSize(width, 1);
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    return made;
}

// Takes the widget out of the bar at once but puts off its deletion until the event loop runs
// again, since the widget may be the very crumb or field whose callback led to the rebuild. Null
// is accepted, for parts that were not built.
void drop(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

TitleBar::TitleBar(ChatState &state, FeedView feed, WindowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
{
    // The static runs the lambda once per process, so further title bars do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(crumbRowAccessible);
        return true;
    }();
    Q_UNUSED(installed);

    // The drag area is in no layout: resizeEvent() stretches it over the whole bar, and lowering
    // it leaves the buttons on top to get their own clicks.
    m_drag = new WindowDragArea(this);
    m_drag->lower();
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);
    // The trail has a nested row of its own so that rebuildTrail() can empty it without touching
    // the stretch, the chips or the menu button that follow.
    m_trailRow = new QHBoxLayout;
    m_trailRow->setSpacing(0);
    m_row->addLayout(m_trailRow);
    m_row->addSpacing(flexibleLeast);
    m_row->addStretch(1);
    m_update = new ChipButton(QString());
    m_update->setToolTip(tr("Installs the update and relaunches Talvo. While this computer runs a check for the "
                            "runner, it waits for the check to end."));
    m_row->addWidget(m_update);
    m_updateGap = gap(chipGapHome);
    m_row->addWidget(m_updateGap);
    m_conversation = new ChipButton(tr("Go to conversation"));
    m_row->addWidget(m_conversation);
    m_conversationGap = gap(chipGapHome);
    m_row->addWidget(m_conversationGap);

    connect(m_update, &QAbstractButton::clicked, this, [this] {
        if (m_actions.updater)
            m_actions.updater->restartNow();
    });
    connect(m_conversation, &QAbstractButton::clicked, this, [this] {
        // The step is read at the click, so the button, which outlives many trails, acts on the
        // job shown now.
        const std::optional<WindowStep> last = m_state.trail().last();
        if (!last || last->kind != WindowStep::Kind::job)
            return;
        if (m_actions.openJobConversation)
            m_actions.openJobConversation(last->id);
        m_state.go(WindowStep::talk());
    });

    // Broad signals can all lead to refresh() because an unchanged shape costs only a comparison
    // there. Chrome changes affect sizes alone and skip it.
    connect(&state, &ChatState::trailChanged, this, &TitleBar::refresh);
    connect(&state, &ChatState::renamingChanged, this, &TitleBar::refresh);
    connect(&state, &ChatState::chromeChanged, this, &TitleBar::placeInsets);
    connect(&m_feed.store(), &FeedStore::jobsChanged, this, &TitleBar::refresh);
    const ConversationList &list = m_feed.conversations();
    connect(&list, &ConversationList::servedChanged, this, &TitleBar::refresh);
    connect(&list, &ConversationList::itemsChanged, this, &TitleBar::refresh);
    connect(&list, &ConversationList::shownChanged, this, &TitleBar::refresh);
    if (Updater *updater = m_actions.updater) {
        connect(updater, &Updater::offerChanged, this, &TitleBar::refreshChips);
        connect(updater, &Updater::waitingChanged, this, &TitleBar::refreshChips);
    }
    placeInsets();
    refresh();
}

TitleBar::~TitleBar() = default;

QSize TitleBar::sizeHint() const { return {QWidget::sizeHint().width(), int(m_state.chrome().bar)}; }

void TitleBar::setSidebarOpen(bool open)
{
    if (m_sidebarOpen == open)
        return;
    m_sidebarOpen = open;
    placeInsets();
}

void TitleBar::setMenuButton(QWidget *button)
{
    if (m_menuButton == button)
        return;
    // This only takes the old button out of the layout; it is neither hidden nor deleted here, so
    // that stays with the caller.
    if (m_menuButton)
        m_row->removeWidget(m_menuButton);
    m_menuButton = button;
    if (button)
        m_row->addWidget(button, 0, Qt::AlignVCenter);
    placeInsets();
}

void TitleBar::placeInsets()
{
    const WindowChrome &chrome = m_state.chrome();
    // With the sidebar open the bar starts at a fixed inset. Closed, it must clear the window's
    // own buttons: an afterLights of 71.6 gives 72 plus closedInset.
    const int leading = m_sidebarOpen ? openInset : int(std::lround(chrome.afterLights)) + closedInset;
    m_row->setContentsMargins(leading, 0, m_menuButton ? menuGap : 0, 0);
    setFixedHeight(int(std::lround(chrome.bar)));
}

void TitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(rect());
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_options && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Menu) {
            openOptions();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::setSphereName(const QString &name)
{
    m_sphereName = name;
    refresh();
}

// Gives the job of the last step only while the store still has it. A step can outlast its job,
// and then there is no options menu for it.
std::optional<QString> TitleBar::shownJob() const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    if (!last || last->kind != WindowStep::Kind::job || !m_feed.store().rowOf(last->id))
        return std::nullopt;
    return last->id;
}

// Gives a copy of the conversation shown, or nothing unless the last step is the talk, the list is
// served, one is chosen and its id is among the items.
std::optional<RunnerConversation> TitleBar::shownConversation() const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    const ConversationList &list = m_feed.conversations();
    if (!last || last->kind != WindowStep::Kind::talk || !list.served() || !list.shown())
        return std::nullopt;
    for (const RunnerConversation &item : list.items()) {
        if (item.id == *list.shown())
            return item;
    }
    return std::nullopt;
}

// Takes the snapshot that refresh() compares: one title per step, the kind of options menu, and
// the rename under way if it concerns the item shown. A trail of the talk and then a stored job
// gives two titles and the task menu.
TitleBar::Shape TitleBar::shape() const
{
    Shape made;
    const ConversationList &list = m_feed.conversations();
    const std::optional<QString> conversationTitle = list.served() ? std::optional(list.title()) : std::nullopt;
    for (const WindowStep &step : m_state.trail().steps) {
        std::optional<QString> jobTitle;
        if (step.kind == WindowStep::Kind::job) {
            // A job missing from the store leaves jobTitle empty, and crumbTitle() is left to
            // choose the text.
            if (const std::optional<qsizetype> at = m_feed.store().rowOf(step.id))
                jobTitle = displayTitle(m_feed.store().jobs().at(*at));
        }
        made.titles.append(crumbTitle(step, jobTitle, conversationTitle, m_sphereName));
    }
    const std::optional<QString> job = shownJob();
    const std::optional<RunnerConversation> conversation = job ? std::nullopt : shownConversation();
    if (job)
        made.menu = Shape::Menu::task;
    else if (conversation)
        made.menu = Shape::Menu::conversation;
    made.rename = renameTarget(m_state.renaming(), job, conversation ? std::optional(conversation->id) : std::nullopt);
    return made;
}

void TitleBar::refresh()
{
    // Dropping a rename field that holds the focus commits it, which changes the state again:
    // that change waits for this rebuild to end.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        // Cleared before the shape is read, so a change that arrives during the rebuild brings
        // another pass instead of being lost.
        m_refreshAgain = false;
        const Shape now = shape();
        if (now != m_shape) {
            rebuildTrail(now);
            // Stored only after the rebuild, because rebuildTrail() compares the new shape with
            // the old one still held here.
            m_shape = now;
        }
    } while (m_refreshAgain);
    m_refreshing = false;
    // Runs even when the shape is unchanged, since the chips depend on things it does not hold,
    // such as the updater's offer.
    refreshChips();
}

void TitleBar::rebuildTrail(const Shape &shape)
{
    // Step kinds and ids need no comparison: a crumb's callback holds only its index, and
    // openOptions() looks up the shown item when it opens. Keeping the widgets while the rename
    // target is equal also keeps the text being typed.
    const bool sameBuild = m_shape && m_shape->titles.size() == shape.titles.size() && m_shape->menu == shape.menu
        && m_shape->rename == shape.rename && (m_back != nullptr) == !shape.titles.isEmpty();
    if (sameBuild) {
        // Only titles moved: the crumbs take them in place.
        const QList<Crumb *> shown = crumbs();
        // Both bounds are needed: during a rename the field stands in for the last crumb, so two
        // titles come with one crumb.
        for (qsizetype i = 0; i < shown.size() && i < shape.titles.size(); ++i)
            shown[i]->setTitle(shape.titles.at(i));
        return;
    }
    // The field goes with the crumbs: a rename kept through a new trail starts a new field.
    m_rename = nullptr;
    // Each member is cleared before its widget is hidden, so whatever the hiding sets off, such as
    // the field's commit, finds null rather than a widget on its way out.
    drop(std::exchange(m_back, nullptr));
    drop(std::exchange(m_crumbs, nullptr));
    drop(std::exchange(m_options, nullptr));
    // Deleting a layout item does not delete its widget. This loop clears what drop() does not
    // reach, such as the spacings.
    while (QLayoutItem *item = m_trailRow->takeAt(0))
        delete item;
    if (shape.titles.isEmpty())
        return;

    m_back = new IconButton(QStringLiteral("chevron.left"), false, false, backSize,
                            [this] { m_state.setTrail(WindowTrail{}); });
    m_back->setName(tr("Back to Home"));
    m_trailRow->addWidget(m_back);
    m_trailRow->addSpacing(afterBack);

    m_crumbs = new CrumbRow;
    m_crumbs->setAccessibleName(tr("Where you are"));
    auto *row = new QHBoxLayout(m_crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const qsizetype lastAt = shape.titles.size() - 1;
    for (qsizetype i = 0; i <= lastAt; ++i) {
        if (i > 0)
            row->addWidget(new CrumbSeparator);
        // The separator is already in place, so a rename in a trail of three shows two crumbs, two
        // chevrons and then the field.
        if (i == lastAt && shape.rename)
            break;
        row->addWidget(new Crumb(shape.titles.at(i), i == lastAt, [this, i] {
            WindowTrail trail = m_state.trail();
            trail.keep(i);
            m_state.setTrail(std::move(trail));
        }));
    }
    m_trailRow->addWidget(m_crumbs);

    if (shape.rename) {
        // Copied because the field's callback outlives the shape passed in.
        const RenameTarget target = *shape.rename;
        m_rename = new RenameField(target.label, shape.titles.at(lastAt), fontFor(FontRole::body), target.limit,
                                   [this, target](const std::optional<QString> &text) { renamed(target, text); });
        m_rename->setMaximumWidth(renameWidest);
        m_rename->setFixedHeight(Crumb::crumbHeight);
        row->addWidget(new FieldRoom(m_rename));
    } else if (shape.menu != Shape::Menu::none) {
        m_trailRow->addSpacing(beforeOptions);
        m_options = new IconButton(QStringLiteral("ellipsis"), true, false, optionsSize, [this] { openOptions(); });
        m_options->setName(shape.menu == Shape::Menu::task ? tr("Task options") : tr("Conversation options"));
        m_options->installEventFilter(this);
        m_trailRow->addWidget(m_options);
    }
    // The keys go back, then along the crumbs, then to the options.
    QWidget::setTabOrder(m_back, m_crumbs);
}

// Children come back in the order they were created, which is the trail's order, so index i
// matches title i. Separators and the rename field's room are not crumbs and are left out.
QList<Crumb *> TitleBar::crumbs() const
{
    return m_crumbs ? m_crumbs->findChildren<Crumb *>(Qt::FindDirectChildrenOnly) : QList<Crumb *>();
}

// Takes the kind of menu from the built shape but looks the item up anew, so a bar that was only
// retitled still opens on the item shown now. Choosing rename only sets the renaming state;
// refresh() then builds the field.
void TitleBar::openOptions()
{
    if (!m_options || !m_shape)
        return;
    if (m_menu)
        m_menu->deleteLater();
    QMenu *menu = nullptr;
    if (m_shape->menu == Shape::Menu::task) {
        const std::optional<QString> job = shownJob();
        if (!job)
            return;
        const QString id = *job;
        menu = new TaskMenu(
            id, m_feed, m_state, m_actions, {}, [this] { m_state.go(WindowStep::talk()); },
            [this, id] {
                m_state.setRenaming(ChatState::Renaming{SidebarSections::JobRow::idOf(id), true});
            },
            this);
    } else if (m_shape->menu == Shape::Menu::conversation) {
        const std::optional<RunnerConversation> conversation = shownConversation();
        if (!conversation)
            return;
        menu = new ConversationMenu(
            *conversation, m_actions,
            [this, id = conversation->id] {
                m_state.setRenaming(ChatState::Renaming{id, true});
            },
            [this, shown = *conversation] { m_state.setDeletingConversation(shown); }, this);
    }
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // popup() returns at once, unlike exec(), so no nested event loop runs inside the button's
    // callback. The menu opens from the button's lower left corner.
    menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
}

// Ends a rename for either kind of target. Empty text means nothing is to be renamed, yet the
// renaming state must still be cleared or the field would stay.
void TitleBar::renamed(const RenameTarget &target, const std::optional<QString> &text)
{
    if (target.kind == RenameTarget::Kind::task) {
        const std::optional<qsizetype> at = m_feed.store().rowOf(target.id);
        // The job may have gone while its field was open; then there is nothing to commit to.
        if (!at) {
            m_state.setRenaming(std::nullopt);
            return;
        }
        // A copy, so the commit does not depend on a row of the store that may change meanwhile.
        const Job job = m_feed.store().jobs().at(*at);
        m_state.commitRename(job, text, m_actions.renameJob);
        return;
    }
    // This can make refresh() drop the field whose callback is still running. The target lives in
    // that callback and stays readable below because drop() defers the deletion.
    m_state.setRenaming(std::nullopt);
    // The list trims the title, leaves a blank or unchanged one, and records its own failure.
    if (text && m_actions.renameConversation)
        runDetached(m_actions.renameConversation(target.id, *text), Logger::runner(),
                    QStringLiteral("renaming a conversation failed: "));
}

void TitleBar::refreshChips()
{
    const bool home = m_state.trail().isEmpty();
    const Updater *updater = m_actions.updater;
    const std::optional<QString> title = updater ? Updater::offerTitle(updater->offer(), updater->waiting())
                                                 : std::nullopt;
    // Each gap shows and hides with its chip, so a hidden chip leaves no space behind.
    m_update->setVisible(title.has_value());
    m_updateGap->setVisible(title.has_value());
    if (title) {
        m_update->setText(*title);
        // Once a restart is waiting the chip stays as a notice but takes no more clicks.
        m_update->setEnabled(!updater->waiting());
        // 20 px to its right at home, 8 on a page, where the conversation chip may come next.
        m_updateGap->setFixedWidth(home ? chipGapHome : chipGapPage);
    }
    const std::optional<WindowStep> last = m_state.trail().last();
    const bool toConversation = last && last->kind == WindowStep::Kind::job && m_actions.hasConversation
        && m_actions.hasConversation(last->id);
    m_conversation->setVisible(toConversation);
    m_conversationGap->setVisible(toConversation);
}

} // namespace talvo

#include "titlebar.moc"

/*
 * Lays out the main window's content: a sidebar of changing width beside a stack of pages, with
 * the sidebar button and the resize handle floating above both. Navigation runs through the chat
 * state: a page asks it to go somewhere, and the stack gets the widget for a step from the page
 * maker here. The view also reacts to the state by marking what was opened as seen, withdrawing
 * its notifications and showing the dialogs the state asks for. Sidebar width and openness are
 * written to the settings as they change.
 */
#include "ui/window/chatview.h"

#include "ui/pages/task/taskpage.h"

#include "core/app/archivelist.h"
#include "core/app/islandmodel.h"
#include "core/app/pagefor.h"
#include "core/app/sidebarhome.h"
#include "core/app/windowlayout.h"
#include "core/app/windowupkeep.h"
#include "core/feed/conversationlist.h"
#include "core/feed/feedactions.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/jobrules.h"
#include "ui/design/alertlook.h"
#include "ui/design/iconbutton.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/takeskeys.h"
#include "ui/pages/github/archivepane.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/task/cardview.h"
#include "ui/pages/task/taskpage.h"
#include "ui/pages/transcript/sessionpane.h"
#include "ui/pages/workspace/workspacepanes.h"
#include "ui/settings/settingspane.h"
#include "ui/window/jobpane.h"
#include "ui/window/pagestack.h"
#include "ui/window/sidebar/sidebarview.h"
#include "ui/window/titlebar.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace talvo {

namespace {

constexpr int sidebarButtonSize = 32;
// Shared by the arrow keys and the step size told to screen readers, so the two agree.
constexpr int keyStep = 10;
// The handle's class has no type information of its own and reports itself as a plain QWidget, so
// this name is what the accessibility factory knows it by.
constexpr char handleName[] = "sidebarHandle";

// Declared ahead because the handle's constructor installs it, while its body needs the accessible
// class defined after the handle.
QAccessibleInterface *handleAccessible(const QString &className, QObject *object);

QString key(const char *name) { return QString::fromLatin1(name); }

// A GitHub item's job, through the task actions while they last.
QCoro::Task<> startGitHubWork(QPointer<FeedActions> actions, QString id)
{
    // Checked when the work starts: with the actions gone, the task simply finishes without doing
    // anything.
    if (actions)
        co_await actions->startGitHubWork(std::move(id));
}

QCoro::Task<> refreshGitHubWork(QPointer<FeedActions> actions)
{
    if (actions)
        co_await actions->refreshGitHubWork();
}

QCoro::Task<> answerWatchNotice(QPointer<FeedActions> actions, QString id, std::optional<QString> answer,
                                std::optional<QDateTime> later)
{
    if (actions)
        co_await actions->answerWatchNotice(std::move(id), std::move(answer), std::move(later));
}

// The strip on the sidebar's trailing edge that resizes it: dragged, double-clicked, or moved
// by the arrow keys. A screen reader reads it as a slider whose value is the sidebar's width,
// told again as the keys move it.
class SidebarHandle : public QWidget
{
public:
    // The view has to be the handle's parent as well, since the accessibility factory finds it
    // through parentWidget().
    explicit SidebarHandle(ChatView *view)
        : QWidget(view)
        , m_view(view)
    {
        // The static makes the installation happen once per process, however many handles are
        // made.
        static const bool installed = [] {
            QAccessible::installFactory(handleAccessible);
            return true;
        }();
        Q_UNUSED(installed);
        setObjectName(QLatin1String(handleName));
        // Read before it had its name, it is read again as the slider it is.
        if (QAccessibleInterface *read = QAccessible::queryAccessibleInterface(this);
            read && read->role() != QAccessible::Slider)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::TabFocus); // a click starts a drag, not the keys
        setAccessibleName(ChatView::tr("Resize side panel"));
        setFixedWidth(ChatView::handleWidth);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Measured in global coordinates because the handle moves along with the edge it drags; a
        // position relative to the handle would shift under a pointer at rest.
        m_pressedAt = event->globalPosition().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressedAt)
            return;
        const qreal translation = event->globalPosition().x() - *m_pressedAt;
        // A drag starts once the pointer is a whole pixel away and stays one even if the pointer
        // returns: 0.4 is still a click, 1.0 starts the drag, and 0.2 afterwards keeps it going.
        m_dragging = m_dragging || std::abs(translation) >= 1;
        if (m_dragging)
            m_view->dragBy(translation);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click without movement leaves the width and its setting alone. The release that
        // follows a double click does nothing either, since the double click records no press, so
        // the restored width stands.
        if (m_pressedAt && m_dragging)
            m_view->endDrag(event->globalPosition().x() - *m_pressedAt);
        m_pressedAt.reset();
        m_dragging = false;
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_view->restoreWidth();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
            m_view->setSidebarWidth(m_view->sidebarWidth() - keyStep);
            break;
        case Qt::Key_Right:
            m_view->setSidebarWidth(m_view->sidebarWidth() + keyStep);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_view->restoreWidth();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        // Reached by the handled keys alone, as the default case returns. It is sent after the
        // change, so it carries the width that came out of it.
        QAccessibleValueChangeEvent moved(this, m_view->sidebarWidth());
        QAccessible::updateAccessibility(&moved);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        const qreal line = Metrics::focusRingWidth;
        // A line centred in the strip, over its full height, marks the keyboard focus.
        painter.fillRect(QRectF((width() - line) / 2, 0, line, height()), Palette::focusRing);
    }

private:
    ChatView *m_view;
    std::optional<qreal> m_pressedAt;
    bool m_dragging = false;
};

// Gives the handle the role of a slider and, through the value interface, a number that assistive
// tools can read and set.
class HandleAccessible
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    HandleAccessible(QWidget *handle, ChatView *view)
        : QAccessibleWidget(handle, QAccessible::Slider)
        , m_view(view)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Without this, callers asking for the value interface would not find it. The cast is
        // explicit because the result is a void pointer and must point to that base, not to the
        // start of the object.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return m_view->sidebarWidth(); }
    // Takes the same way as the arrow keys, so a value from outside is settled and stored alike.
    void setCurrentValue(const QVariant &value) override { m_view->setSidebarWidth(value.toInt()); }
    QVariant maximumValue() const override { return int(sidebarMaxWidth); }
    QVariant minimumValue() const override { return int(sidebarMinWidth); }
    QVariant minimumStepSize() const override { return keyStep; }

private:
    ChatView *m_view;
};

// Asked about every object, of libraries without type information too: the handle is known by
// its class and its name before it is touched.
QAccessibleInterface *handleAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QWidget") || !object || object->objectName() != QLatin1String(handleName))
        return nullptr;
    auto *handle = static_cast<QWidget *>(object);
    // A widget of the same class and name whose parent is no ChatView gets null, which leaves it
    // to Qt's other factories.
    auto *view = qobject_cast<ChatView *>(handle->parentWidget());
    return view ? new HandleAccessible(handle, view) : nullptr;
}

// A message box of plain text (a task's title is runner text), opened without waiting for
// it: its buttons' outcome arrives through finished().
QMessageBox *plainBox(QWidget *parent, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(parent);
    // The box deletes itself once closed, so the members that point to the dialogs have to be
    // cleared when they finish.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // The informative text has a label of its own inside QMessageBox, found by its object name. It
    // exists only after setInformativeText(), so this has to follow that call; otherwise markup in
    // a message could be shown as rich text.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    useAlertLook(*box);
    return box;
}

} // namespace

// Builds the children first, then connects to the state, and at the end applies what the state
// already holds. The feed and actions are moved into members, so the body reads those members and
// not the parameters.
ChatView::ChatView(ChatState &state, FeedView feed, WindowActions actions, Settings &defaults, PageMaker conversation,
                   TalvoCharacter *character, EngineDownLine *line, HomeComposer composer, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
    , m_defaults(defaults)
    , m_upkeep(new WindowUpkeep(state, m_feed.store(), this))
    , m_sidebarOpen(defaults.value(key(sidebarOpenKey)).toBool())
    , m_sidebarWidth(settleWidth(defaults.value(key(sidebarWidthKey)).isValid()
                                     ? defaults.value(key(sidebarWidthKey)).toDouble()
                                     : sidebarDefaultWidth))
    , m_conversationMaker(std::move(conversation))
{
    Q_ASSERT(m_conversationMaker);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::window);
    colours.setColor(QPalette::WindowText, Palette::textSecondary);
    setPalette(colours);
    setFocusPolicy(Qt::ClickFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(state, m_feed, m_actions, defaults, [this] { m_state.goHome(); });
    row->addWidget(m_sidebar);
    m_bar = new TitleBar(state, m_feed, m_actions);
    m_bar->setSidebarOpen(m_sidebarOpen);
    m_home = new HomeView(m_feed, character, line, std::move(composer), &m_state, &m_defaults);
    // Takes the title bar and the home view, so both are made before it.
    m_stack = new PageStack(state, m_feed, m_bar, m_home);
    m_stack->setMinimumWidth(hostMinimumWidth);
    row->addWidget(m_stack, 1);
    m_stack->setCharacter(character, m_actions.island);

    // The handle and the sidebar button are children of the view but not in its layout;
    // placeOverlays() positions them by hand.
    m_handle = new SidebarHandle(this);
    m_sidebarButton = new IconButton(
        QStringLiteral("sidebar.left"), false, false, sidebarButtonSize,
        [this] {
            setSidebarOpen(!m_sidebarOpen);
            // Opened, its section takes the keys, so a screen reader says where the user is.
            if (m_sidebarOpen)
                m_sidebar->focusSection();
        },
        this);
    // The keys go from the window's first control, the sidebar button, to the sidebar's edge.
    setTabOrder(m_sidebarButton, m_handle);

    m_widthMotion.setStartValue(0.0);
    // Each step of the animation resizes the sidebar and takes the overlays along, so the handle
    // stays on the moving edge.
    connect(&m_widthMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownWidth = value.toReal();
        m_sidebar->setSidebarWidth(int(std::lround(m_shownWidth)));
        placeOverlays();
    });
    // A closing sidebar is hidden here, at the end, so that it stays visible while it shrinks.
    connect(&m_widthMotion, &QVariantAnimation::finished, this, [this] {
        m_sidebar->setVisible(m_sidebarOpen);
        placeOverlays();
    });
    // Sets the starting width without animation. It needs the handle and the button to exist, as
    // it names the button and places both.
    moveSidebar(m_sidebarOpen ? m_sidebarWidth : 0, false, m_sidebarOpen);

    // After the stack, which shows the page first.
    connect(&state, &ChatState::trailChanged, this, &ChatView::lastStepChanged);
    connect(&state, &ChatState::chromeChanged, this, &ChatView::placeOverlays);
    connect(&state, &ChatState::deletingChanged, this, &ChatView::showDeleteTask);
    connect(&state, &ChatState::deletingConversationChanged, this, &ChatView::showDeleteConversation);
    connect(&state, &ChatState::taskProblemChanged, this, &ChatView::showTaskProblem);
    // Another conversation can come up without a new step in the trail, so this has to check the
    // notifications too.
    connect(&m_feed.conversations(), &ConversationList::shownChanged, this, &ChatView::withdrawShown);

    m_groupMakers.task = [this](const GroupTask &task, std::function<void()> open) -> QWidget * {
        return new TaskCardView(task, m_feed, m_state,
                                TaskCardView::Actions{m_actions, m_actions.taskActions, m_actions.leaks},
                                std::move(open));
    };
    // Lets a row be updated in place when it is a task card. False says that it is another kind of
    // widget and was left as it is.
    m_groupMakers.updateTask = [](QWidget *row, const GroupTask &task) {
        auto *card = qobject_cast<TaskCardView *>(row);
        if (card)
            card->setTask(task);
        return card != nullptr;
    };

    m_stack->setPageMaker([this](const WindowStep &step) {
        PageStack::Page made;
        made.widget = makePage(step, made.kept);
        return made;
    });
    // Changes made to the state before the connections above sent no signal here, so its current
    // step and pending dialogs are taken up once by hand.
    lastStepChanged();
    showDeleteTask();
    showDeleteConversation();
    showTaskProblem();
}

ChatView::~ChatView() = default;

// A hidden view jumps to its new layout, as does one for a user who asked for reduced motion.
bool ChatView::animates() const { return isVisible() && !ReduceMotion::shared().isOn(); }

OpenSettingsPage ChatView::openSettingsPage() const
{
    return OpenSettingsPage{&m_state, !ReduceMotion::shared().isOn()};
}

QWidget *ChatView::shownPage() const { return m_stack->shown(); }

void ChatView::setCornerWidget(QWidget *corner) { m_bar->setMenuButton(corner); }

// The flag is set before the move because moveSidebar() names the button by it. The chosen width
// is kept while the sidebar is closed, so opening returns to it.
void ChatView::setSidebarOpen(bool open)
{
    if (m_sidebarOpen == open)
        return;
    m_sidebarOpen = open;
    m_defaults.setValue(key(sidebarOpenKey), open);
    m_bar->setSidebarOpen(open);
    m_dragWidth.reset();
    moveSidebar(open ? m_sidebarWidth : 0, animates(), open);
}

// Settles and stores the width even while the sidebar is closed; it then shows at the next
// opening.
void ChatView::setSidebarWidth(int width)
{
    m_sidebarWidth = settleWidth(width);
    m_defaults.setValue(key(sidebarWidthKey), m_sidebarWidth);
    if (m_sidebarOpen)
        moveSidebar(m_sidebarWidth, false, true);
}

// The translation counts from the press, and the chosen width stays as it was until the drag ends.
// From 300, translations of 10 and then 15 therefore ask for 310 and 315, not 325, before the
// rubber band is applied.
void ChatView::dragBy(qreal translation)
{
    m_dragWidth = rubberBand(m_sidebarWidth + translation);
    moveSidebar(*m_dragWidth, false, true);
}

// Works from the chosen width and the whole translation, not from the rubber-banded width on
// screen, and stores the result once for the whole drag.
void ChatView::endDrag(qreal translation)
{
    const int settled = settleWidth(m_sidebarWidth + translation);
    m_dragWidth.reset();
    m_sidebarWidth = settled;
    m_defaults.setValue(key(sidebarWidthKey), settled);
    moveSidebar(settled, animates(), true);
}

// The default is stored in either case, but a closed sidebar is not opened by it.
void ChatView::restoreWidth()
{
    m_dragWidth.reset();
    m_sidebarWidth = int(sidebarDefaultWidth);
    m_defaults.setValue(key(sidebarWidthKey), m_sidebarWidth);
    if (m_sidebarOpen)
        moveSidebar(m_sidebarWidth, animates(), true);
}

// The one place that changes the shown width. Callers update the open flag and chosen width first,
// and pass 0 to close; `opening` picks the motion used when the change is animated.
void ChatView::moveSidebar(qreal width, bool animate, bool opening)
{
    // Stopped first, so that steps of a running animation can't overwrite the new width.
    m_widthMotion.stop();
    // Shown before it grows. For a width of 0 it is left as it is, because a closing animation
    // still has to be seen.
    if (width > 0)
        m_sidebar->show();
    m_sidebarButton->setName(m_sidebarOpen ? tr("Hide sidebar") : tr("Show sidebar"));
    if (!animate) {
        m_shownWidth = width;
        m_sidebar->setSidebarWidth(int(std::lround(width)));
        m_sidebar->setVisible(width > 0);
        placeOverlays();
        return;
    }
    (opening ? Motion::panelIn() : Motion::panelOut()).applyTo(m_widthMotion);
    // Starts from the width on screen, not from the old target: a closing sidebar caught at 120
    // opens again from 120 without a jump.
    m_widthMotion.setStartValue(m_shownWidth);
    m_widthMotion.setEndValue(width);
    m_widthMotion.start();
}

void ChatView::placeOverlays()
{
    const WindowChrome &chrome = m_state.chrome();
    // Centres the button in the bar's height: a bar of 52 and a button of 32 put its top at 10.
    m_sidebarButton->move(int(chrome.afterLights), int((chrome.bar - sidebarButtonSize) / 2));
    m_sidebarButton->raise();
    const int edge = int(std::lround(m_shownWidth));
    // Lays the strip across the sidebar's edge. With a handle width of 8 and an edge at 240 it
    // starts at 237.
    m_handle->setGeometry(edge - handleWidth / 2 + 1, 0, handleWidth, height());
    // The open flag hides the handle as soon as closing begins, while the edge is still moving.
    // The edge test hides it when there is no width to grab.
    m_handle->setVisible(m_sidebarOpen && edge > 0);
    m_handle->raise();
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlays, and the handle is as high as the view, so they are placed
    // again.
    placeOverlays();
}

void ChatView::keyPressEvent(QKeyEvent *event)
{
    // Reached only when no child took the Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !m_state.trail().isEmpty()) {
        m_state.back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A maker may arrive after its page was opened. If that page is the current step, the stack makes
// it again so that the new maker is used.
void ChatView::setSettingsView(SettingsPage page, SettingsViewMaker make)
{
    m_settingsMakers[page] = std::move(make);
    const std::optional<WindowStep> last = m_state.trail().last();
    if (last && last->kind == WindowStep::Kind::settings && last->page == page)
        m_stack->remake();
}

// Makes or finds the widget for a step. `kept` tells the stack whether this view holds the widget
// for later: true for the group, archive and conversation pages, false for those made anew.
QWidget *ChatView::makePage(const WindowStep &step, bool &kept)
{
    kept = true;
    const PageChoice choice = pageFor(step);
    QWidget *page = nullptr;
    switch (choice.page) {
    case PageChoice::Page::group:
        return groupPane(step.group);
    case PageChoice::Page::archive:
        return archivePane();
    case PageChoice::Page::conversation:
        // Made on the first visit and used again afterwards, so the conversation page is not
        // rebuilt when the user returns.
        if (!m_conversationView)
            m_conversationView = m_conversationMaker(m_state);
        return m_conversationView;
    case PageChoice::Page::settings: {
        // Made afresh for each settings step: a page's state lasts while it shows.
        SettingsPane::Maker make;
        // A page without a registered maker gives an empty function, and the pane is then made
        // without one.
        if (const SettingsViewMaker maker = m_settingsMakers.value(step.page))
            make = [this, maker] { return maker(m_state); };
        // Remembered so that settingsView() can tell whether this pane is the one on show.
        m_settingsPane = new SettingsPane(step.page, std::move(make), &m_state, m_actions.island.data());
        page = m_settingsPane;
        break;
    }
    case PageChoice::Page::job: {
        JobPaneController::Calls calls;
        calls.load = [tasks = m_actions.tasks](QString id) -> QCoro::Task<> {
            if (tasks)
                co_await tasks->loadJob(std::move(id));
        };
        calls.onScreen = [island = m_actions.island](const QString &id, bool shown) {
            if (island)
                island->setJobOnScreen(id, shown);
        };
        // Wraps the supplied parts with the moves through the window. These are assigned after the
        // parts are made and replace whatever those held; without a supplier, default parts are
        // used.
        JobPane::PageParts parts = [this, make = m_taskParts](const QString &job) {
            TaskPageParts made = make ? make(job) : TaskPageParts{};
            made.onBack = [this] { m_state.back(); };
            made.onOpenJob = [this](const QString &id) { m_state.go(WindowStep::job(id)); };
            made.composer.openAccounts = [this] { m_state.openSettings(SettingsPage::accounts); };
            made.onSession = [this, job] { m_state.go(WindowStep::session(job)); };
            // A note to a task of a conversation is answered there: the pane moves on to it.
            if (made.onTold) {
                // The supplied function is moved into its replacement, which asks it first. False
                // keeps the page where it is; true also goes on to the talk page.
                made.onTold = [this, told = std::move(made.onTold)](const Job &noted) {
                    if (!told(noted))
                        return false;
                    m_state.go(WindowStep::talk());
                    return true;
                };
            }
            return made;
        };
        auto *pane = new JobPane(m_feed, step.id, std::move(calls), std::move(parts));
        if (IslandModel *island = m_actions.island) {
            // Hands a waiting publish request to the pane of its job and clears it, so that it is
            // taken once. A request for another job is left waiting, and a model that is gone
            // counts as no request.
            pane->setTakePublishing([island = QPointer<IslandModel>(island)](const QString &job) {
                if (!island || island->publishing() != job)
                    return false;
                island->setPublishing(std::nullopt);
                return true;
            });
            // The pane is the receiver, so the connection ends with it.
            connect(island, &IslandModel::publishingChanged, pane, &JobPane::takeUpPublishing);
        }
        page = pane;
        break;
    }
    case PageChoice::Page::session:
        if (m_sessionParts) {
            SessionPane::Parts parts = m_sessionParts(step.id);
            parts.onBack = [this] { m_state.back(); };
            page = new SessionPane(m_feed, step.id, std::move(parts));
        } else {
            // Without supplied parts the pane is made from the job's id alone.
            page = new SessionPane(step.id);
        }
        break;
    case PageChoice::Page::sphereSettings: {
        auto *pane =
            new SphereSettingsPane(step.name, m_sphereSettingsMaker ? m_sphereSettingsMaker(m_state) : nullptr);
        // The title bar names the workspace as the heading does.
        m_bar->setSphereName(pane->name());
        // Later renames reach the title bar as well; the call before covers just the name at hand.
        connect(pane, &SphereSettingsPane::nameChanged, m_bar, &TitleBar::setSphereName);
        page = pane;
        break;
    }
    case PageChoice::Page::knowledge:
        page = new KnowledgePane(step.name, step.admin);
        break;
    }
    // Reached by the freshly made pages. The kept ones have returned above, and the group and
    // archive panes get their key handling when they are created, so it is not added again at each
    // visit.
    kept = false;
    if (choice.takesKeys)
        new TakesKeys(page);
    return page;
}

ArchivePane *ChatView::archivePane()
{
    if (!m_archivePane) {
        // Made when first shown: until then nothing works out the archive.
        auto *archive = new ArchiveList(m_feed, m_state, m_defaults, this);
        m_archivePane = new ArchivePane(*archive, [this](const QString &job) { m_state.go(WindowStep::job(job)); });
        new TakesKeys(m_archivePane);
    }
    return m_archivePane;
}

// One group pane is held at a time. The same kind gets it back as it was; another kind deletes it
// and has a new one made.
GroupPane *ChatView::groupPane(const WorkType &kind)
{
    if (m_groupPane && m_groupPane->kind() == kind)
        return m_groupPane;
    delete m_groupPane;
    // The group's tasks as the sidebar lists them, not archived, in its order.
    auto tasks = [this, kind] {
        // Read anew at each call, so the list follows the current archive limit, seen marks and
        // settings.
        const SidebarSections::Window window{m_state.archiveAfter(), m_state.since(), m_state.seen(),
                                             m_defaults.boolValue(QString::fromLatin1(SidebarHome::everythingKey))};
        QList<GroupTask> shown;
        // Works through the rows of every type and keeps those of this kind, which preserves the
        // sidebar's order.
        for (const SidebarSections::Item &item : SidebarSections::rows(m_feed.state(), window, m_feed.now(), false)) {
            if (item.type == kind)
                shown.append(
                    GroupTask{item.id, GroupJob{item.job.job}, item.type, item.status, item.queued, item.fresh});
        }
        return shown;
    };
    GroupPane::Actions actions;
    actions.start = [tasks = m_actions.tasks](QString id) { return startGitHubWork(tasks, std::move(id)); };
    actions.putOff = [tasks = m_actions.tasks](const QString &id) {
        if (tasks)
            tasks->putOffGitHubWork(id);
    };
    actions.refresh = [tasks = m_actions.tasks] { return refreshGitHubWork(tasks); };
    actions.answerNotice = [tasks = m_actions.tasks](QString id, std::optional<QString> answer,
                                                     std::optional<QDateTime> later) {
        return answerWatchNotice(tasks, std::move(id), std::move(answer), std::move(later));
    };
    actions.openJob = [this](const QString &job) { m_state.go(WindowStep::job(job)); };
    actions.openArchive = [this] { m_state.go(WindowStep::archived()); };
    actions.connectGitHub = [this] { openSettingsPage()(SettingsPage::connectors); };
    actions.close = [this] { m_state.back(); };
    m_groupPane = new GroupPane(m_feed, m_defaults, kind, std::move(tasks), std::move(actions), m_groupMakers);
    GroupPaneModel &model = m_groupPane->model();
    // The task list depends on the seen marks and the archive limit, which belong to the state, so
    // the pane's model is told to look again when either changes.
    connect(&m_state, &ChatState::seenChanged, &model, &GroupPaneModel::schedule);
    connect(&m_state, &ChatState::archiveAfterChanged, &model, &GroupPaneModel::schedule);
    new TakesKeys(m_groupPane);
    return m_groupPane;
}

QWidget *ChatView::settingsView(SettingsPage page) const
{
    // The remembered pane counts only if the stack shows it now and it is for the page asked
    // about; an older pane or another settings page gives null.
    const bool shown = m_settingsPane && m_stack->page() == m_settingsPane && m_settingsPane->page() == page;
    return shown && m_settingsPane->pageView() ? m_settingsPane->widget() : nullptr;
}

void ChatView::lastStepChanged()
{
    const std::optional<WindowStep> last = m_state.trail().last();
    // The trail can change while its last step stays the same; that is no new visit.
    if (last == m_lastStep)
        return;
    // Recorded before acting on it, so that a signal set off by the calls below finds this step
    // already dealt with.
    m_lastStep = last;
    if (last && last->kind == WindowStep::Kind::job) {
        // A copy is extended and handed back through the setter, so the state can tell its
        // listeners. The id is turned into the sidebar's row id, under which seen marks are kept.
        QSet<QString> seen = m_state.seen();
        seen.insert(SidebarSections::JobRow::idOf(last->id));
        m_state.setSeen(std::move(seen));
    } else if (last && last->kind == WindowStep::Kind::talk && m_actions.markReplyRead) {
        m_actions.markReplyRead();
    }
    withdrawShown();
}

// Withdraws the notifications for the place on show, once per stay. Leaving for a step without
// such a place clears the memory, so A, nowhere, A withdraws twice, while A followed by A does so
// once.
void ChatView::withdrawShown()
{
    const std::optional<AlertPlace> place = shownPlace(m_state.trail(), m_feed.conversations().shown());
    if (place == m_withdrawn)
        return;
    m_withdrawn = place;
    if (place && m_actions.withdrawNotifications)
        m_actions.withdrawNotifications(*place);
}

void ChatView::showDeleteTask()
{
    // An open box is disconnected before it closes. Otherwise its finished handler would run and
    // clear the very request this call is about to show.
    if (m_deleteTaskBox) {
        m_deleteTaskBox->disconnect(this);
        m_deleteTaskBox->close();
    }
    const std::optional<SidebarSections::JobRow> &row = m_state.deleting();
    if (!row)
        return;
    const Job &job = *row->job;
    QMessageBox *box = plainBox(this, ChatState::deleteTaskAlertTitle(job), ChatState::deleteTaskAlertMessage(job));
    QAbstractButton *deleteButton = nullptr;
    // With a reason against deleting, the box offers OK alone. The delete button stays null, so no
    // outcome can count as confirmation.
    if (ChatState::deleteTaskBlocker(job)) {
        QPushButton *ok = box->addButton(tr("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    } else {
        deleteButton = box->addButton(tr("Delete task"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
        // Cancel takes both Return and Escape, so a stray key deletes nothing.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    }
    // Copied because the row belongs to the state and goes away when the request is cleared in the
    // handler.
    const QString id = job.id;
    connect(box, &QMessageBox::finished, this, [this, box, deleteButton, id] {
        const bool confirmed = deleteButton && box->clickedButton() == deleteButton;
        box->disconnect(this);
        // Cleared before the state is: that change calls showDeleteTask() again, which then finds
        // neither a box nor a request and returns.
        m_deleteTaskBox = nullptr;
        m_state.setDeleting(std::nullopt);
        if (!confirmed)
            return;
        // The job as the feed holds it now, not the copy the dialog judged.
        const std::optional<qsizetype> at = m_feed.store().rowOf(id);
        // Null when the job has left the feed while the box was open; deleteTask() is called with
        // it all the same.
        const Job *current = at ? &m_feed.store().jobs().at(*at) : nullptr;
        m_state.deleteTask(current, [actions = m_actions.tasks](QString job) -> QCoro::Task<> {
            if (actions)
                co_await actions->deleteJob(std::move(job));
        });
    });
    m_deleteTaskBox = box;
    // Opens without blocking, so the feed and the view go on working and the answer comes through
    // the handler.
    box->open();
}

void ChatView::showDeleteConversation()
{
    // As with the task box, an older one is cut off first so that its closing doesn't cancel the
    // new request.
    if (m_deleteConversationBox) {
        m_deleteConversationBox->disconnect(this);
        m_deleteConversationBox->close();
    }
    const std::optional<RunnerConversation> &conversation = m_state.deletingConversation();
    if (!conversation)
        return;
    QMessageBox *box = plainBox(this, ChatState::deleteConversationAlertTitle(*conversation),
                                ChatState::deleteConversationAlertMessage());
    QAbstractButton *deleteButton = box->addButton(tr("Delete conversation"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The handler clears the state's conversation before it deletes, so the id has to be its own
    // copy.
    const QString id = conversation->id;
    connect(box, &QMessageBox::finished, this, [this, box, deleteButton, id] {
        const bool confirmed = box->clickedButton() == deleteButton;
        box->disconnect(this);
        m_deleteConversationBox = nullptr;
        m_state.setDeletingConversation(std::nullopt);
        // The list records its own failure.
        if (confirmed && m_actions.deleteConversation)
            runDetached(m_actions.deleteConversation(id), Logger::runner(),
                        QStringLiteral("deleting a conversation failed: "));
    });
    m_deleteConversationBox = box;
    box->open();
}

// Shows the state's current problem, replacing a box that is still open. Dismissing the box clears
// the problem in the state, which calls this again with nothing to show.
void ChatView::showTaskProblem()
{
    if (m_taskProblemBox) {
        m_taskProblemBox->disconnect(this);
        m_taskProblemBox->close();
    }
    const std::optional<QString> &problem = m_state.taskProblem();
    if (!problem)
        return;
    QMessageBox *box = plainBox(this, ChatState::taskProblemAlertTitle(), *problem);
    QPushButton *ok = box->addButton(tr("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QMessageBox::finished, this, [this, box] {
        box->disconnect(this);
        m_taskProblemBox = nullptr;
        m_state.setTaskProblem(std::nullopt);
    });
    m_taskProblemBox = box;
    box->open();
}

} // namespace talvo

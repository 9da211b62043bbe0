#pragma once

// The root view of the main window: the sidebar beside the page host, the button that shows
// and hides the sidebar, the handle that resizes it, the window's delete confirmations and
// its failure alert. It reacts to navigation: a job's page opened is seen, the conversation
// opened has its reply read, what is shown has its notifications withdrawn, Escape goes
// back one step, and the trail's upkeep follows the feed's jobs.

#include "core/app/chatstate.h"
#include "core/feed/feedview.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/transcript/sessionpane.h"
#include "ui/window/windowactions.h"

#include <QHash>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class ArchivePane;
class EngineDownLine;
class HomeView;
class IconButton;
class PageStack;
class SettingsPane;
class Settings;
class SidebarView;
class TalvoCharacter;
class TitleBar;
class WindowUpkeep;
struct TaskPageParts;

// Makes the view of a settings page over the window's state; the shell hands in what only it
// may make.
using SettingsViewMaker = std::function<QWidget *(ChatState &state)>;
// Makes the page of a step of the trail; the shell hands in what only it may make.
using PageMaker = std::function<QWidget *(ChatState &state)>;
// The session and its hold on the feed, for a job's session page.
using SessionPartsMaker = std::function<SessionPane::Parts(const QString &job)>;

class ChatView : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto sidebarOpenKey = "TalvoSidebarOpen";
    static constexpr auto sidebarWidthKey = "TalvoSidebarWidth";
    static constexpr int hostMinimumWidth = 420;
    static constexpr int handleWidth = 8;

    // Acts through `actions`; those it lacks are skipped. `conversation` makes the conversation
    // page, the first time a conversation shows; there is no page without it.
    // `composer` is the home page's message box's.
    ChatView(ChatState &state, FeedView feed, WindowActions actions, Settings &defaults, PageMaker conversation,
             TalvoCharacter *character = nullptr, EngineDownLine *line = nullptr, HomeComposer composer = {},
             QWidget *parent = nullptr);
    ~ChatView() override;

    ChatState &state() const { return m_state; }
    bool sidebarOpen() const { return m_sidebarOpen; }
    // The stored width; during a drag the sidebar shows dragWidth() instead.
    int sidebarWidth() const { return m_sidebarWidth; }
    std::optional<qreal> dragWidth() const { return m_dragWidth; }
    // While it opens or closes, the sidebar stands at neither width.
    bool sidebarMoving() const { return m_widthMotion.state() == QAbstractAnimation::Running; }
    void setSidebarOpen(bool open);
    // Sets and stores the width, kept within its limits.
    void setSidebarWidth(int width);

    // What tests and screens reach.
    SidebarView *sidebar() const { return m_sidebar; }
    IconButton *sidebarButton() const { return m_sidebarButton; }
    QWidget *handle() const { return m_handle; }
    HomeView *home() const { return m_home; }
    TitleBar *titleBar() const { return m_bar; }
    PageStack *pageStack() const { return m_stack; }
    // The view of a settings page, made in its pane each time the page shows; without a maker
    // the pane shows only the title. A maker given while its page shows is used at once.
    // settingsView() is the pane's column holding the page's view, none while it isn't shown.
    void setSettingsView(SettingsPage page, SettingsViewMaker make);
    QWidget *settingsView(SettingsPage page) const;
    // The conversation page, once a conversation has shown.
    QWidget *conversationView() const { return m_conversationView; }
    QWidget *shownPage() const;
    // The archive's page, made the first time it is asked for.
    ArchivePane *archivePane();
    // The page of a work group, made again when another group shows.
    GroupPane *groupPane(const WorkType &kind);
    // Who makes the work group pages' rows of tasks, notices and routines.
    void setGroupMakers(GroupPaneMakers makers) { m_groupMakers = std::move(makers); }
    // What a task's page acts with; the window adds its own ways to go back, to another job
    // and to the job's session.
    void setTaskPageParts(std::function<TaskPageParts(const QString &job)> make) { m_taskParts = std::move(make); }
    // What a job's session page is made with; without it the page is a placeholder.
    void setSessionParts(SessionPartsMaker make) { m_sessionParts = std::move(make); }
    // Makes the workspace settings page's view for the workspace's settings pane; without it
    // the pane shows its heading alone.
    void setSphereSettingsMaker(SettingsViewMaker make) { m_sphereSettingsMaker = std::move(make); }
    QMessageBox *deleteTaskBox() const { return m_deleteTaskBox; }
    QMessageBox *deleteConversationBox() const { return m_deleteConversationBox; }
    QMessageBox *taskProblemBox() const { return m_taskProblemBox; }
    // A widget the window keeps at the title bar's right end (its menu).
    void setCornerWidget(QWidget *corner);
    OpenSettingsPage openSettingsPage() const;

    // The handle's drag, in the window's coordinates.
    void dragBy(qreal translation);
    void endDrag(qreal translation);
    void restoreWidth();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The page of a step: those the view keeps (the conversation, settings, the archive and the
    // work group) come back shown; the others are made for the step.
    QWidget *makePage(const WindowStep &step, bool &kept);
    void lastStepChanged();
    void withdrawShown();
    void showDeleteTask();
    void showDeleteConversation();
    void showTaskProblem();
    // The sidebar's width now, moved there at once or along `curve`.
    void moveSidebar(qreal width, bool animate, bool opening);
    void placeOverlays();
    bool animates() const;

    ChatState &m_state;
    FeedView m_feed;
    WindowActions m_actions;
    Settings &m_defaults;
    WindowUpkeep *m_upkeep;
    bool m_sidebarOpen;
    int m_sidebarWidth;
    std::optional<qreal> m_dragWidth;
    qreal m_shownWidth = 0;
    QVariantAnimation m_widthMotion;
    std::optional<WindowStep> m_lastStep;
    std::optional<AlertPlace> m_withdrawn;

    SidebarView *m_sidebar;
    QWidget *m_handle;
    IconButton *m_sidebarButton;
    TitleBar *m_bar;
    PageStack *m_stack;
    HomeView *m_home;
    ArchivePane *m_archivePane = nullptr;
    GroupPane *m_groupPane = nullptr;
    GroupPaneMakers m_groupMakers;
    std::function<TaskPageParts(const QString &job)> m_taskParts;
    SessionPartsMaker m_sessionParts;
    QMap<SettingsPage, SettingsViewMaker> m_settingsMakers;
    QPointer<SettingsPane> m_settingsPane;
    PageMaker m_conversationMaker;
    QWidget *m_conversationView = nullptr;
    QPointer<QMessageBox> m_deleteTaskBox;
    QPointer<QMessageBox> m_deleteConversationBox;
    QPointer<QMessageBox> m_taskProblemBox;
    SettingsViewMaker m_sphereSettingsMaker;
};

} // namespace talvo

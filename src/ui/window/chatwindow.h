#pragma once

// The owner of the main window: it makes the window the first time it is shown, with the
// character; until the character is ready a new window waits, unseen, under the splash card
// (where the desktop shows it anyway, the card stays only until its first frame is on screen).
// At launch the splash card comes first, alone: the window and its character's web engine are
// made behind it once it is on screen. It opens the window at a place (a job, the home page,
// the conversation, settings), keeps the window state and the application front told whether
// the window is on screen, and answers whether the window shows a place, so that notices about
// it can be held back. Closing the window hides it; the window, its state and its character stay.

#include "core/app/chatstate.h"
#include "core/feed/alertplace.h"
#include "core/feed/feedview.h"
#include "ui/pages/home/homeview.h"
#include "ui/window/chatview.h"
#include "ui/window/windowactions.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class EngineDownLine;
class HomeView;
class Settings;
class SplashMark;
class TalvoCharacter;
struct TaskPageParts;

class ChatWindow : public QObject
{
    Q_OBJECT
public:
    using CharacterMaker = std::function<std::unique_ptr<TalvoCharacter>()>;

    static constexpr int fadeInMs = 220;
    static constexpr QSize defaultSize{994, 670};
    static constexpr QSize minimumSize{420, 520};
    static constexpr auto geometryKey = "TalvoChat";
    static constexpr int menuButtonSize = 28;

    // The window acts through `actions`, those it lacks skipped. With a line, the home page says
    // why the runner on this computer is down. The window's state is kept in `defaults` (the
    // shared settings by default).
    explicit ChatWindow(FeedView feed, WindowActions actions = {}, EngineDownLine *line = nullptr,
                        Settings *defaults = nullptr, QObject *parent = nullptr);
    ~ChatWindow() override;

    ChatState &state() { return m_state; }

    // A job's page, or with none the conversation page (its reply read); with `home` the home
    // page after.
    void open(const std::optional<QString> &job, bool home);
    // The settings, at `page` when one is given (else the one open, or General).
    void openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight = std::nullopt);
    // The view of a settings page, made each time the page shows, under its title; the shell
    // hands in what only it may make.
    void setSettingsView(SettingsPage page, SettingsViewMaker make);
    // The conversation page's maker, which the window needs: given before the window is made.
    void setConversationView(PageMaker make);
    // What a task's page acts with; the shell hands in what only it may make.
    void setTaskPageParts(std::function<TaskPageParts(const QString &job)> make);
    void setSessionParts(SessionPartsMaker make);
    // The page's view once made, else none.
    QWidget *settingsView(SettingsPage page) const;
    // Shows the conversation with this id on the conversation page; waits for its load.
    QCoro::Task<> openConversation(QString id);

    // The place of the trail's last step: a job's or session's job, or the conversation shown.
    std::optional<AlertPlace> shownPlace() const;
    // Whether the application is active and the window visible, not minimised, and showing
    // the place.
    bool isShowing(const AlertPlace &place) const;
    bool isShowingConversation() const;
    bool isShowingHomeOrConversation() const;
    // Whether the window is visible, not minimised, at this settings page, active or not.
    bool isShowingSettings(SettingsPage page) const;
    // Whether the window exists and is visible.
    bool isOpen() const;

    // What the home page's message box works with; set before the window is made.
    void setHomeComposer(HomeComposer composer) { m_composer = std::move(composer); }

    // Lines of the window's own menu (the button at its top right); set before it is made.
    void setMenuActions(QList<QAction *> actions) { m_menuActions = std::move(actions); }
    QWidget *menuButton() const { return m_menuButton; }
    // What the menu button opens; none before the window is made.
    QMenu *windowMenu() const { return m_menu; }

    // Whether the application is the active one; tests answer for the desktop.
    void setActiveQuestion(std::function<bool()> isActive) { m_isActive = std::move(isActive); }
    // Whether a window at opacity 0 stays unseen; tests answer for the desktop.
    void setOpacityQuestion(std::function<bool()> hides) { m_opacityHides = std::move(hides); }

    // None until the window is first shown.
    QWidget *window() const;
    ChatView *view() const;
    HomeView *home() const;
    // The splash panel over a new window; none once dismissed.
    QWidget *splash() const { return m_splash; }

    // Made on first use with the query "embed&size=1.23"; tests bring their own.
    TalvoCharacter &character();
    void setCharacterMaker(CharacterMaker maker) { m_makeCharacter = std::move(maker); }

    // Shows the window, making it on first use, and brings it to the front. A splash card
    // already up stays over a new window until the character is ready, where the desktop can
    // keep the window unseen meanwhile, else until the window's first frame is on screen.
    void showWindow();
    // The splash card alone, before the window and the character exist: the first frame at
    // launch. Nothing it does waits; the next showWindow() makes the window behind it.
    void showSplash();
    // Whether the splash card has been drawn on screen.
    bool isSplashDrawn() const { return m_splashDrawn; }
    // Closes the splash; with `reveal` fades the window in (at once with reduce motion).
    // Without a splash it does nothing.
    void dismissSplash(bool reveal, bool reduceMotion);

Q_SIGNALS:
    void windowMade(QWidget *window);
    // The splash card's first frame is on screen.
    void splashDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isSeen() const;
    void makeWindow();
    void firstFrameDrawn();
    void bringForward();
    // Closed or minimised: nothing of the window is seen.
    void hidden();
    void restored();
    void windowStateChanged(Qt::WindowState state);
    void popMenu();

    FeedView m_feed;
    WindowActions m_actions;
    EngineDownLine *m_line;
    Settings &m_defaults;
    HomeComposer m_composer;
    QMap<SettingsPage, SettingsViewMaker> m_settingsMakers;
    PageMaker m_conversationMaker;
    std::function<TaskPageParts(const QString &job)> m_taskParts;
    SessionPartsMaker m_sessionParts;
    ChatState m_state;
    std::function<bool()> m_isActive;
    std::function<bool()> m_opacityHides;
    CharacterMaker m_makeCharacter;
    std::unique_ptr<TalvoCharacter> m_character;
    QPointer<ChatView> m_view;
    QPointer<QWidget> m_splash;
    QPointer<SplashMark> m_splashCard;
    bool m_splashDrawn = false;
    // A new window's first frame has been painted.
    bool m_drawn = false;
    // The splash stays over a window in view until its first frame is on screen.
    bool m_splashUntilDrawn = false;
    QList<QAction *> m_menuActions;
    QPointer<QWidget> m_menuButton;
    QPointer<QMenu> m_menu;
    bool m_minimised = false;
    bool m_closing = false;
};

} // namespace talvo

#pragma once

// The owner of the main window: it makes the window the first time it is shown, on its
// home page, with the character; until the character is ready a new window waits, unseen,
// under the splash card. It opens the window at a place (a job, a conversation, settings)
// and answers whether the window shows one, so that notices about it can be held back.

#include "core/feed/feedview.h"
#include "ui/window/chatstate.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QScrollArea;
class QStackedWidget;

#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class EngineDownLine;
class HomeView;
class StandInPage;
class TalvoCharacter;
struct AlertPlace;

class ChatWindow : public QObject
{
    Q_OBJECT
public:
    using CharacterMaker = std::function<std::unique_ptr<TalvoCharacter>()>;

    static constexpr int fadeInMs = 220;

    // With a line, the home page says why the runner on this computer is down.
    explicit ChatWindow(FeedView feed, EngineDownLine *line = nullptr, QObject *parent = nullptr);
    ~ChatWindow() override;

    ChatState &state() { return m_state; }

    // A job's page, or with none the conversation page; with `home` the home page after.
    void open(const std::optional<QString> &job, bool home);
    // The settings, at `page` when one is given, with `spotlight` highlighted there.
    void openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight = std::nullopt);
    // The view of a settings page, made the first time the page shows, in place of its
    // stand-in; the shell hands in what only it may make.
    using SettingsViewMaker = std::function<QWidget *(ChatState &state)>;
    void setSettingsView(SettingsPage page, SettingsViewMaker make) { m_settingsMakers[page] = std::move(make); }
    // The page's view once made, else none.
    QWidget *settingsView(SettingsPage page) const;
    // Shows the conversation with this id.
    QCoro::Task<> openConversation(QString id);

    // Whether the application is active and the window visible, not minimised, and showing
    // the place (a job's page, or that conversation).
    bool isShowing(const AlertPlace &place) const;
    bool isShowingConversation() const;
    bool isShowingHomeOrConversation() const;
    // Whether the window is visible, not minimised, at this settings page, active or not.
    bool isShowingSettings(SettingsPage page) const;
    // Whether the window exists and is visible.
    bool isOpen() const;

    // Lines of the window's own menu (the button at its top right); set before it is made.
    void setMenuActions(QList<QAction *> actions) { m_menuActions = std::move(actions); }
    QWidget *menuButton() const { return m_menuButton; }

    // Whether the application is the active one; tests answer for the desktop.
    void setActiveQuestion(std::function<bool()> isActive) { m_isActive = std::move(isActive); }

    // None until the window is first shown.
    QWidget *window() const { return m_window; }
    HomeView *home() const { return m_home; }
    // The splash panel over a new window; none once dismissed.
    QWidget *splash() const { return m_splash; }

    // Made on first use with the query "embed&size=1.23"; tests bring their own.
    TalvoCharacter &character();
    void setCharacterMaker(CharacterMaker maker) { m_makeCharacter = std::move(maker); }

    // Shows the window, making it on first use, and brings it to the front.
    void showWindow();
    // Closes the splash; with `reveal` fades the window in (at once with reduce motion).
    // Without a splash it does nothing.
    void dismissSplash(bool reveal, bool reduceMotion);

Q_SIGNALS:
    void windowMade(QWidget *window);
    // open() showed the window; without a job, at the conversation, whose latest reply is read.
    void opened(bool atJob);

private:
    bool isSeen() const;
    void showPlace();
    void makeWindow();
    void showSplash();
    void bringForward();
    QScrollArea *settingsArea(SettingsPage page);

    FeedView m_feed;
    EngineDownLine *m_line;
    ChatState m_state;
    std::function<bool()> m_isActive;
    CharacterMaker m_makeCharacter;
    std::unique_ptr<TalvoCharacter> m_character;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_splash;
    HomeView *m_home = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<QAction *> m_menuActions;
    QWidget *m_menuButton = nullptr;
    StandInPage *m_conversation = nullptr;
    StandInPage *m_job = nullptr;
    StandInPage *m_settings = nullptr;
    QMap<SettingsPage, SettingsViewMaker> m_settingsMakers;
    QMap<SettingsPage, QScrollArea *> m_settingsViews;
};

} // namespace talvo

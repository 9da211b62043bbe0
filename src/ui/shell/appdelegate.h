#pragma once

// The application's shell: it orders the launch, chooses the first window, answers
// notification responses, opened links and reopening, keeps the tray's lines current, and
// ends what it started when the application quits. Main thread.

#include "core/feed/alertanswer.h"
#include "core/platform/cancellation.h"
#include "ui/shell/launchoptions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QMessageBox>

namespace talvo {

class AlertCenter;
class AlertResponder;
class ArtifactOpening;
class ChatWindow;
class EngineDownLine;
class FeedModels;
class FeedView;
class FirstLaunch;
class IslandController;
class RunnerFeed;
class RunnerLoginItem;
class Settings;
class TalvoTray;
class TalkPillPanel;
class UpdateCheckMessage;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // What the shell works with; the application hands it its own, tests their stand-ins.
    struct Parts
    {
        Settings &settings;
        RunnerFeed &feed; // the shell wires it; views get view()
        AlertCenter *alerts = nullptr;
        RunnerLoginItem &loginItem;
        IslandController *island = nullptr; // the root controller; its feed is `feed`
        std::function<void()> startFeed; // without a controller (tests): starts the feed
        std::function<void()> warmEnvironment; // builds the commands' environment
        std::function<void()> followDesktop; // follows the desktop's settings (reduce motion)
        bool installed = true; // runs from where an installed program lives
        bool tray = true; // shows the tray icon where the desktop has a tray
        std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)> lineClock; // none: real sleeps
        std::function<bool(const QUrl &)> openURL; // false when none opened; none: the desktop's browser
        std::function<void()> quit;
    };

    // How long the launch waits for the splash card's first frame, on a platform that may
    // never draw it.
    static constexpr std::chrono::milliseconds splashDrawnWait{1000};

    AppDelegate(LaunchOptions options, Parts parts, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch, in order, from the splash card; it ends when the first window was chosen.
    QCoro::Task<> launch();

    bool launched() const { return m_launched; }
    bool launchedAtLogin() const { return m_options.atLogin; }
    ChatWindow &chat();
    FirstLaunch &firstLaunch();
    TalvoTray &tray();
    EngineDownLine &engineLine();
    // What the views read: the controller's, else (tests) the shell's own models over the feed.
    const FeedView &view();
    // The install alert while it is up.
    QMessageBox *installAlert() const { return m_installAlert; }
    // The outcome of the tray's "Check for Updates…" while it is up.
    QMessageBox *updateMessage() const;
    // What the tray's "Report a Problem…" said when no browser opened, while it is up.
    QMessageBox *reportMessage() const
    {
        return m_reportMessage && m_reportMessage->isVisible() ? m_reportMessage : nullptr;
    }

    // Tests bring a first-launch owner of their own before the launch.
    void setFirstLaunch(std::unique_ptr<FirstLaunch> firstLaunch);

    // Another copy was started: with no window in view, the conversation page opens.
    void reopen();
    // Links the desktop opened with Talvo.
    void openLinks(const QStringList &urls);
    // A notification's answer; see AlertResponder.
    QCoro::Task<> respond(AlertAnswer answer, std::optional<QString> typed, AlertPlace place);
    // Opens the window at a place after keeping the draft.
    void open(const AlertPlace &place, const std::optional<QString> &draft);
    // Coming to the front or going to the back.
    void applicationStateChanged(Qt::ApplicationState state);
    // The last steps before the process ends.
    void aboutToQuit();

Q_SIGNALS:
    void launchStep(const QString &step); // for the launch order's tests

private:
    // The tray's "Show Talvo Your Screen…": attaches a picked region, then opens the window.
    static QCoro::Task<> showScreen(QPointer<AppDelegate> self);
    QCoro::Task<bool> askToQuitWhenNotInstalled();
    QCoro::Task<> showFirstWindow();
    void installWindowQuestions();
    void openSphereSettings();
    void quitRequested();
    // Opens the problem report's form, or copies its address and says so without a browser.
    void reportProblem();

    LaunchOptions m_options;
    Parts m_parts;
    bool m_launched = false;
    bool m_active = false;
    bool m_trayShown = false;
    std::unique_ptr<FeedModels> m_models; // without a controller; outlives the views
    std::unique_ptr<ChatWindow> m_chat;
    std::unique_ptr<FirstLaunch> m_firstLaunch;
    std::unique_ptr<TalvoTray> m_tray;
    std::unique_ptr<EngineDownLine> m_line;
    std::unique_ptr<AlertResponder> m_responder;
    std::unique_ptr<UpdateCheckMessage> m_updateCheck; // with a controller
    std::unique_ptr<ArtifactOpening> m_artifacts;
    std::unique_ptr<TalkPillPanel> m_pill; // with a controller
    QPointer<QMessageBox> m_installAlert;
    QPointer<QMessageBox> m_reportMessage;
};

} // namespace talvo

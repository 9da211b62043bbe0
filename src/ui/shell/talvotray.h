#pragma once

// Talvo's icon in the desktop's tray and its menu, the application's control surface while
// no window is open. The menu is made once; its lines change as the values they show change
// (never when the menu opens). The shortcuts are the window's too (`windowActions`).

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace talvo {

class TalvoTray : public QObject
{
    Q_OBJECT
public:
    // What the lines do; each is called on the main thread.
    struct Actions
    {
        std::function<void()> open;
        std::function<void()> showScreen;
        std::function<void()> stopAll;
        std::function<void()> settings;
        std::function<void()> showFirstLaunch;
        std::function<void()> restartForUpdate;
        std::function<void()> checkForUpdates;
        std::function<void()> reportProblem;
        std::function<void()> quit;
    };

    // Where "Report a Problem…" leads: the tracker's new-issue form.
    static const QUrl issueTracker;

    explicit TalvoTray(Actions actions, QObject *parent = nullptr);
    ~TalvoTray() override;

    QMenu *menu() const { return m_menu; }
    // Open, Stop All Agents, Settings, Check for Updates and Quit, for the main window.
    QList<QAction *> windowActions() const;
    // "Settings…" and "Check for Updates…", which the window's own menu holds too.
    QList<QAction *> windowMenu() const { return {m_settings, m_checkForUpdates}; }

    // Shows the icon when the desktop has a tray; false when it has none.
    bool show();

    void setStatus(const QString &status);
    void setCounts(int working, int needsYou);
    // The update line's title, none while nothing is offered; disabled while waiting.
    void setUpdateOffer(const std::optional<QString> &title, bool waiting);
    void setVersion(const QString &version);

    QString toolTip() const { return m_toolTip; }
    int count() const { return m_count; }
    // The status as set; the menu shows it whole, on as many lines as it takes.
    QString status() const { return m_statusText; }
    // The status as the menu shows it, a line each.
    QStringList statusLines() const;

    // The new-issue form with the title and a body that ends in the version and system lines.
    static QUrl problemReport(const QString &version, const QString &system);

private:
    QAction *add(const QString &title, std::function<void()> action, const QKeySequence &shortcut = {});
    // The status wrapped within the width of the other lines.
    void fitStatus();

    Actions m_actions;
    QMenu *m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QList<QAction *> m_statusLines; // the first always there; those past the status hidden
    QAction *m_open;
    QAction *m_stopAll;
    QAction *m_settings;
    QAction *m_version;
    QAction *m_update;
    QAction *m_checkForUpdates;
    QAction *m_quit;
    QString m_statusText;
    QString m_toolTip;
    int m_count = 0;
};

} // namespace talvo

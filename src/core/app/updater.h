#pragma once

#include "core/app/appcast.h"
#include "core/platform/cancellation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

// Keeps the application current: reads the appcast at start, every 6 hours and when the
// user asks, and offers a newer version in the menu, the title bar and the About page. Its
// button opens the release's download page; installing stays with the system's package
// tools. Once they have replaced the running program, the offer is to restart, which
// waits while a check runs on this computer. Main thread.
class Updater : public QObject
{
    Q_OBJECT
public:
    struct Offer
    {
        QString version;
        bool staged = false; // installed and waiting for a restart; else only available
        bool operator==(const Offer &) const = default;
    };

    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds duration, CancellationToken cancel)>;

    // Where the updater reaches outside; tests install their own.
    struct Environment
    {
        QUrl appcast; // https, or http on loopback only
        QString running; // the running version
        std::function<QCoro::Task<QByteArray>(QUrl)> fetch; // the appcast's bytes, or an Error
        Sleep sleep;
        std::function<bool()> replaced; // whether the package tools replaced our program
        std::function<bool(QUrl)> openPage; // opens a download page; false when nothing took it
        std::function<bool()> relaunch; // starts the new program with --replace; whether it started
        std::chrono::milliseconds checkInterval{std::chrono::hours(6)};
        std::chrono::milliseconds pollInterval{std::chrono::seconds(2)};
    };
    static Environment systemEnvironment();
    // Whether `url` may serve the appcast: https, or http to a loopback address.
    static bool isAllowedAppcast(const QUrl &url);

    explicit Updater(QObject *parent = nullptr);
    explicit Updater(Environment environment, QObject *parent = nullptr);
    ~Updater() override;

    const std::optional<Offer> &offer() const { return m_offer; }
    bool waiting() const { return m_waiting; }
    bool checking() const { return m_checking; }

    // Whether work that a restart must not cut off runs on this computer.
    void setBusy(std::function<bool()> busy) { m_busy = std::move(busy); }
    bool busy() const { return m_busy(); }
    // Ends the application once the new program has started: the application's one quit,
    // which no open window can refuse. Until the owner gives it, the program goes on.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

    // Checks now and every 6 hours; a second call does nothing.
    void start();
    bool started() const { return m_started; }
    // Starts, then checks at once for the user, who hears of the outcome through told().
    void checkNow();
    // The offer button: opens the download page of an available release, or restarts into
    // the installed one once no check runs here.
    void restartNow();
    // Forgets the offer and any waiting restart.
    void endSession();

    // The offer button's label; none means no button.
    static std::optional<QString> offerTitle(const std::optional<Offer> &offer, bool waiting);

Q_SIGNALS:
    void offerChanged();
    void waitingChanged();
    void checkingChanged();
    // The outcome of a check the user asked for, as one sentence.
    void told(const QString &sentence);
    // The download page the user asked for, which no browser took.
    void pageNotOpened(const QUrl &page);

private:
    QCoro::Task<> checkEvery(CancellationToken cancel);
    QCoro::Task<> check(bool byUser);
    QCoro::Task<> waitThenRelaunch(CancellationToken cancel);
    void relaunch();
    void showOffer(std::optional<Offer> offer);
    void setWaiting(bool waiting);
    void setChecking(bool checking);

    Environment m_environment;
    std::optional<Offer> m_offer;
    std::optional<AppcastItem> m_item; // the release offered
    bool m_waiting = false;
    bool m_checking = false;
    bool m_started = false;
    std::function<bool()> m_busy = [] { return false; };
    std::function<void()> m_quit = [] {};
    std::optional<CancellationToken> m_relaunch;
    CancellationToken m_lifetime; // cancelled when the updater goes: ends its loop and waits
};

} // namespace talvo

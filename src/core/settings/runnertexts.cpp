/*
 * Turns plain values into the runner page's rows, sentences and address verdicts, without keeping
 * state or reading settings. RunnerSettingsModel passes in what it knows and hands on the results.
 * Most of the functions test their conditions in order of precedence, so moving a test changes
 * which text wins when several apply.
 */
#include "core/settings/runnertexts.h"

#include "core/records/characters.h"
#include "core/settings/sharingtexts.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

namespace talvo::RunnerTexts {

namespace {

QString runnerTextsTr(const char *text) { return QCoreApplication::translate("RunnerTexts", text); }

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool showsURL(bool everything, const QString &storedURL) { return everything || !storedURL.isEmpty(); }

// Together with whereRow() this lays out the group: on this computer with no address shown gives
// none and service, off it gives turnOn and none, and off it with an address shown gives choice
// and address.
ModeRow modeRow(bool showsURL, bool onThisMac)
{
    if (showsURL)
        return ModeRow::choice;
    return onThisMac ? ModeRow::none : ModeRow::turnOn;
}

WhereRow whereRow(bool showsURL, bool onThisMac)
{
    if (onThisMac)
        return WhereRow::service;
    return showsURL ? WhereRow::address : WhereRow::none;
}

QString runnerFooter(bool onThisMac, bool byScript, bool showsURL, Service service)
{
    // Comes before the service states, so an engine installed by script gets this text whatever
    // service says. Away from this computer byScript has no effect.
    if (onThisMac && byScript)
        return runnerTextsTr(
            "Talvo’s engine on this computer was installed with install.sh. Move it into Talvo and the app "
            "keeps it running and up to date, with the same settings, jobs and token.");
    if (onThisMac) {
        switch (service) {
        case Service::runs:
            return runnerTextsTr(
                "Talvo’s engine runs as your user service on this computer, and Talvo follows it on 127.0.0.1.");
        case Service::off:
            return runnerTextsTr("Talvo’s engine doesn’t run as your user service now. Talvo follows the runner "
                                 "that answers on 127.0.0.1.");
        // Leaves the switch for the sentence below it, which then speaks only for a missing
        // engine.
        case Service::missing:
            break;
        }
        return runnerTextsTr("This build of Talvo comes without its engine, so none runs as your user service. "
                             "Talvo follows the runner that answers on 127.0.0.1.");
    }
    if (showsURL)
        return runnerTextsTr("Talvo follows the runner at this address: the window lists its jobs.");
    return runnerTextsTr("Turn on This computer and Talvo’s engine runs here, as your user service.");
}

StatusValue statusValue(bool hasRunner, bool local, const RunnerConnection &connection)
{
    // Off needs both to be false: a local runner the source does not give yet still shows how its
    // connection stands.
    if (!hasRunner && !local)
        return {runnerTextsTr("Off"), false};
    switch (connection.state) {
    case RunnerConnection::State::live:
        return {runnerTextsTr("Connected"), true};
    case RunnerConnection::State::connecting:
        return {runnerTextsTr("Connecting…"), false};
    case RunnerConnection::State::offline:
        break;
    }
    return {connection.problem, false};
}

// The first obstacle wins: no runner, then no keyring, then the device's state. A registered
// device whose keyring does not answer therefore reads "Needs the keyring".
QString publishingKeyValue(bool hasRunner, bool keyringAnswers, MacDevice::State::Kind device)
{
    if (!hasRunner)
        return runnerTextsTr("Off");
    if (!keyringAnswers)
        return runnerTextsTr("Needs the keyring");
    switch (device) {
    case MacDevice::State::Kind::needsPairing:
    case MacDevice::State::Kind::failed:
        return runnerTextsTr("Not registered");
    case MacDevice::State::Kind::unregistered:
        return runnerTextsTr("Not registered yet");
    case MacDevice::State::Kind::registered:
        break;
    }
    return runnerTextsTr("Registered");
}

std::optional<QString> retryReason(bool hasRunner, const MacDevice::State &device)
{
    // The same two states that publishingKeyValue() shows as "Not registered". One merely
    // unregistered gets no reason here.
    const bool refused = device.kind == MacDevice::State::Kind::needsPairing
        || device.kind == MacDevice::State::Kind::failed;
    if (!hasRunner || !refused)
        return std::nullopt;
    return device.text;
}

QString worktreeSize(qint64 bytes) { return SharingTexts::bytes(bytes); }

QString lastCleanup(const std::optional<QDateTime> &lastRun, const QLocale &locale)
{
    if (!lastRun || !lastRun->isValid())
        return runnerTextsTr("Never");
    const QDateTime local = lastRun->toLocalTime();
    // The date keeps this order in every locale and only the month's name is translated, while the
    // time follows the locale's short format.
    return runnerTextsTr("%1 at %2")
        .arg(locale.toString(local.date(), QStringLiteral("MMM d, yyyy")),
             locale.toString(local.time(), QLocale::ShortFormat));
}

AddressCheck checkAddress(const QString &typed)
{
    const QString address = trimSpacesAndTabs(typed);
    // An empty string, not an absent one: commitURL() stores it and so clears the address, where
    // an absent value would keep the old one.
    if (address.isEmpty())
        return {QString(), std::nullopt, std::nullopt};
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        || url.host().isEmpty()) {
        return {std::nullopt,
                runnerTextsTr(
                    "Talvo follows an http or https address with a host name, such as http://build-box.local:8790."),
                std::nullopt};
    }
    std::optional<QString> warning;
    if (scheme == QLatin1StringView("http") && !isLoopbackHost(url.host()))
        warning = runnerTextsTr(
            "Plain http: anyone on the network between can read what Talvo and this runner say. Use https "
            "unless that network is yours.");
    return {address, std::nullopt, warning};
}

} // namespace talvo::RunnerTexts

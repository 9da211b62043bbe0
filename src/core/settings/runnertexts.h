#pragma once

// The words and rules of the runner page, apart from its widgets: which rows the Runner group
// shows, its footer, the Status and Publishing key values, the clean-up rows and what an
// address typed for a runner elsewhere may be.

#include "core/remote/macdevice.h"
#include "core/runner/runnerconnection.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace talvo {

namespace RunnerTexts {

// The address row and the segmented choice show once the user asked for everything or an
// address is stored, as stored: an address of blanks still counts.
bool showsURL(bool everything, const QString &storedURL);

// The first row of the Runner group.
enum class ModeRow {
    none, // on this computer with no address shown: nothing to leave it for
    choice, // "This computer" or "Remote"
    turnOn, // off this computer without an address row: "Turn On" alone
};
ModeRow modeRow(bool showsURL, bool onThisMac);

// The second row: the runner's user service, the address, or nothing.
enum class WhereRow { none, service, address };
WhereRow whereRow(bool showsURL, bool onThisMac);

// How the runner's user service stands, as the Runner group's footer tells it.
enum class Service {
    runs, // enabled
    off, // not enabled, or masked by the user
    missing, // no talvid to run: the row reads "Not in this build of Talvo"
};
// The footer says what the User service row says: only a service that runs is said to run.
QString runnerFooter(bool onThisMac, bool byScript, bool showsURL, Service service);

struct StatusValue
{
    QString text;
    bool connected = false; // drawn with the connected mark

    bool operator==(const StatusValue &) const = default;
};
// "Off" without a runner to reach, else how the connection stands, in the feed's own words
// when it is cut off.
StatusValue statusValue(bool hasRunner, bool local, const RunnerConnection &connection);

// The publishing key as this computer holds it: it signs with a key kept in the keyring.
QString publishingKeyValue(bool hasRunner, bool keyringAnswers, MacDevice::State::Kind device);
// Why this computer is not registered, beside "Try again"; none when there is nothing to try.
std::optional<QString> retryReason(bool hasRunner, const MacDevice::State &device);

// The job worktrees' size, as a file manager writes it.
QString worktreeSize(qint64 bytes);
// When the runner last cleaned up: an abbreviated date and a short time, or "Never".
QString lastCleanup(const std::optional<QDateTime> &lastRun, const QLocale &locale = QLocale());

// What an address typed for a runner elsewhere comes to once editing ends.
struct AddressCheck
{
    std::optional<QString> stored; // what is stored; none: the typing is refused
    std::optional<QString> problem; // why it is refused
    std::optional<QString> warning; // stored, but sent in the clear across a network

    bool operator==(const AddressCheck &) const = default;
};
// Blanks at the ends are dropped; nothing at all clears the address. Only http and https with
// a host are followed, and http to another computer is warned about.
AddressCheck checkAddress(const QString &typed);

} // namespace RunnerTexts

} // namespace talvo

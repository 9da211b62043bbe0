#pragma once

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace talvo {

// One login of one coding agent ("claude", "codex", "cursor") that the runner can run jobs under.
struct Account
{
    QString id; // the runner's account endpoints address the account by it
    QString agent;
    QString name; // as the user gave it
    QString payer; // who pays for the account
    std::optional<QString> home; // the account's own home folder

    bool operator==(const Account &) const = default;
};

void decodeJson(const QJsonValue &json, Account &value);
void decodeJson(const JsonView &json, Account &value);
QJsonValue encodeJson(const Account &value);

// The runner's view of one account's usage and standing. It arrives as one flat object in
// the status answer, the account answers and the "accounts" event, and is never written.
struct AccountState
{
    Account account;
    std::optional<QString> label;
    std::optional<double> fiveHour; // share of the 5-hour window used, 1.0 being the whole limit
    std::optional<double> sevenDay; // the same for the 7-day window
    std::optional<QDateTime> fiveHourResets;
    std::optional<QDateTime> sevenDayResets;
    qint64 running = 0; // the account's jobs running now
    std::optional<QDateTime> fullUntil;
    std::optional<bool> plexum; // unset when never reported, which differs from a reported false
    qint64 plexumJobs = 0;
    qint64 plexumUsed = 0;
    std::optional<QDateTime> reserveLifted;
    std::optional<bool> runnerSignedIn;

    // The one rule every place uses to decide whether the account is signed in: the runner's
    // own flag when it sent one, otherwise whether the runner gave the account a label.
    bool isSignedIn() const { return runnerSignedIn ? *runnerSignedIn : label.has_value(); }

    bool operator==(const AccountState &) const = default;
};

void decodeJson(const QJsonValue &json, AccountState &value);
void decodeJson(const JsonView &json, AccountState &value);

} // namespace talvo

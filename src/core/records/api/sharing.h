#pragma once

// Sharing between the members of a workspace: this computer's sharing with its guest
// jobs, other members' computers, and the agent accounts lent both ways. Money is a
// whole number of cents, a share of an account a whole percent.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct RunnerSharingMac
{
    struct Settings
    {
        bool on = false;
        QList<QString> when; // "away" and/or "schedule"
        QString who; // "everyone", "ask" or "chosen"
        QList<QString> people;
        QList<QString> allowed;
        qint64 jobsAtOnce = 0;
        QString size;
        QString work; // "reviews" or "any"
        qint64 maxMinutes = 0;
        bool operator==(const Settings &) const = default;
    };

    // A job running here for another member.
    struct Guest
    {
        QString correlationId; // the value sent to stop it
        QString fromOwner;
        QString title;
        QString repo;
        QString agent;
        QDateTime started;
        QString state;
        bool operator==(const Guest &) const = default;
    };

    struct Week
    {
        qint64 jobs = 0;
        qint64 wallSeconds = 0;
        qint64 costCents = 0;
        bool operator==(const Week &) const = default;
    };

    // The virtual machine image that guest jobs need.
    struct Image
    {
        QString state; // "fetching", "failed" or another word
        std::optional<qint64> done;
        std::optional<qint64> total;
        std::optional<QString> error;
        bool operator==(const Image &) const = default;
    };

    Settings settings;
    bool ready = false;
    std::optional<Image> image;
    QList<Guest> jobs;
    std::optional<Week> week;
    std::optional<QList<QString>> waiting;
    bool operator==(const RunnerSharingMac &) const = default;
};

// Another member's computer that can take a job of this user.
struct RunnerMac
{
    QString talvi;
    QString owner;
    bool free = false;
    std::optional<bool> verified; // only false marks it unverified
    bool operator==(const RunnerMac &) const = default;
};

// What this user lends of agent accounts that pay by use.
struct RunnerGrants
{
    struct Grant
    {
        QString id;
        QString label;
        std::optional<QString> account;
        QString who;
        qint64 share = 0; // percent of the monthly budget
        qint64 extra = 0; // percent on top of `share`
        qint64 budgetCents = 0;
        qint64 resetsDay = 0;
        QDateTime resets;
        qint64 limitCents = 0;
        QMap<QString, qint64> usedCents;
        std::optional<QString> keyName;
        std::optional<bool> keyInVault;

        // The vault name of the account's API key; a grant that names none uses the default.
        QString vaultKeyName() const;

        bool operator==(const Grant &) const = default;
    };

    struct Account
    {
        QString id;
        QString agent;
        QString name;
        QString plan;
        std::optional<QString> why; // why it cannot be lent; absent when it can
        bool operator==(const Account &) const = default;
    };

    QList<Grant> grants;
    QList<Account> accounts;
    bool key = false;
    bool operator==(const RunnerGrants &) const = default;
};

// What other members lend to this user.
struct RunnerShares
{
    struct Share
    {
        QString grant;
        QString from;
        QString owner;
        QString agent;
        QString account;
        qint64 share = 0;
        qint64 limitCents = 0;
        qint64 usedCents = 0;
        QDateTime resets;
        bool operator==(const Share &) const = default;
    };

    QList<Share> shares;
    bool takesShares = false;
    bool operator==(const RunnerShares &) const = default;
};

void decodeJson(const QJsonValue &json, RunnerSharingMac::Settings &value);
void decodeJson(const JsonView &json, RunnerSharingMac::Settings &value);
QJsonValue encodeJson(const RunnerSharingMac::Settings &value);
void decodeJson(const QJsonValue &json, RunnerSharingMac::Guest &value);
void decodeJson(const JsonView &json, RunnerSharingMac::Guest &value);
QJsonValue encodeJson(const RunnerSharingMac::Guest &value);
void decodeJson(const QJsonValue &json, RunnerSharingMac::Week &value);
void decodeJson(const JsonView &json, RunnerSharingMac::Week &value);
QJsonValue encodeJson(const RunnerSharingMac::Week &value);
void decodeJson(const QJsonValue &json, RunnerSharingMac::Image &value);
void decodeJson(const JsonView &json, RunnerSharingMac::Image &value);
QJsonValue encodeJson(const RunnerSharingMac::Image &value);
void decodeJson(const QJsonValue &json, RunnerSharingMac &value);
void decodeJson(const JsonView &json, RunnerSharingMac &value);
QJsonValue encodeJson(const RunnerSharingMac &value);
void decodeJson(const QJsonValue &json, RunnerMac &value);
void decodeJson(const JsonView &json, RunnerMac &value);
QJsonValue encodeJson(const RunnerMac &value);
void decodeJson(const QJsonValue &json, RunnerGrants::Grant &value);
void decodeJson(const JsonView &json, RunnerGrants::Grant &value);
QJsonValue encodeJson(const RunnerGrants::Grant &value);
void decodeJson(const QJsonValue &json, RunnerGrants::Account &value);
void decodeJson(const JsonView &json, RunnerGrants::Account &value);
QJsonValue encodeJson(const RunnerGrants::Account &value);
void decodeJson(const QJsonValue &json, RunnerGrants &value);
void decodeJson(const JsonView &json, RunnerGrants &value);
QJsonValue encodeJson(const RunnerGrants &value);
void decodeJson(const QJsonValue &json, RunnerShares::Share &value);
void decodeJson(const JsonView &json, RunnerShares::Share &value);
QJsonValue encodeJson(const RunnerShares::Share &value);
void decodeJson(const QJsonValue &json, RunnerShares &value);
void decodeJson(const JsonView &json, RunnerShares &value);
QJsonValue encodeJson(const RunnerShares &value);

} // namespace talvo

#pragma once

// The sharing page's state: this computer's sharing as the runner last told it, the usage
// shares, and the workspace whose members they are for. It loads while the page shows, again
// five seconds after each answer, and whenever the runner changes (which first empties it).
//
// Every change of this computer's settings goes through one save queue: the runner's record
// is kept as it came, edits lie over it key by key and wait for the save on its way, so two
// quick changes both reach the runner, in order, and a key the runner added goes back as it
// was. What the page shows is the record with the edits not yet answered.
//
// The member card is published so that it accepts requests only while something is shared:
// turning sharing on publishes it first and saves the switch only once that worked, so the
// switch never stands on while no member can reach this Talvo (in no workspace, say); sharing
// an account publishes it before the account's share is sent.

#include "core/records/api/sharing.h"
#include "core/records/sphere/spheremember.h"
#include "core/settings/keyedloader.h"
#include "core/settings/savequeue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;
class SphereModel;

class SharingModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollEvery{5000};

    // What the page reads of the workspace and asks of it.
    struct Workspace
    {
        std::function<std::optional<QString>()> name;
        // The user's own owner while a member; nothing outside a workspace.
        std::function<std::optional<QString>()> ownOwner;
        std::function<QList<SphereMember>()> members;
        std::function<QCoro::Task<>()> refresh;
        std::function<QCoro::Task<>(bool accepts)> publishCard;
    };
    static Workspace workspaceOf(SphereModel &sphere);

    SharingModel(const RunnerSource &source, const FeedStore &store, Workspace workspace, QObject *parent = nullptr);
    // Follows `sphere`'s name, membership and members too.
    SharingModel(const RunnerSource &source, const FeedStore &store, SphereModel &sphere, QObject *parent = nullptr);

    KeyedLoader &loader() { return m_loader; }
    // Loads now and then every few seconds while shown; stops when hidden.
    void setShown(bool shown);
    void setPollInterval(std::chrono::milliseconds every) { m_poll.setInterval(every); }
    bool hasRunner() const;

    // This computer's sharing with the changes on their way laid over its settings.
    std::optional<RunnerSharingMac> mac() const;
    const std::optional<RunnerGrants> &grants() const { return m_grants; }
    const std::optional<QString> &problem() const { return m_problem; }
    // The sharing switch or an account's share is being saved: the page waits.
    bool isBusy() const { return m_busy; }
    QString workspaceName() const;
    QList<SphereMember> members() const;
    std::optional<QString> ownOwner() const;

    // The sharing switch, and Try again (on).
    void setSharing(bool on);
    // The When, Who, Jobs at once, Each job gets and Work selects, by their values.
    void setWhen(const QString &choice);
    void setWho(const QString &choice);
    void setPerson(const QString &owner, bool on);
    void setJobsAtOnce(qint64 jobs);
    void setSize(const QString &size);
    void setWork(const QString &work);
    // One account's share: `who` always, a share or a budget (whole dollars) when picked.
    void shareAccount(const QString &account, const QString &who, std::optional<qint64> share,
                      std::optional<qint64> budgetDollars);
    // Stops one guest job, or every one.
    void stop(const std::optional<QString> &job);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<SharingModel> self, Runner runner, KeyedLoader::Ticket ticket);
    static QCoro::Task<QJsonObject> sendSettings(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag,
                                                 QJsonObject whole);
    static QCoro::Task<> turnOn(QPointer<SharingModel> self, KeyedLoader::Tag tag);
    static QCoro::Task<> saveGrant(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag, QString account,
                                   std::optional<RunnerGrants::Grant> grant, QString who, std::optional<qint64> share,
                                   std::optional<qint64> budgetDollars);
    static QCoro::Task<> stopping(QPointer<SharingModel> self, Runner runner, KeyedLoader::Tag tag,
                                  std::optional<QString> job);

    void change(const QJsonObject &edits);
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);
    void settled();
    void armPoll();

    Workspace m_workspace;
    KeyedLoader m_loader;
    SaveQueue m_queue;
    QTimer m_poll;
    std::optional<RunnerSharingMac> m_mac;
    std::optional<RunnerGrants> m_grants;
    KeyedLoader::Tag m_tag; // the runner what is shown came from
    std::optional<QString> m_problem;
    bool m_busy = false;
    bool m_renewed = false;
    bool m_turning = false; // the sharing switch is being saved
};

} // namespace talvo

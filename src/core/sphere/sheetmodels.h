#pragma once

// The view state of the workspace sheets, widget-free. Each sheet holds its model through a
// shared pointer, and so does a creation or a send while it runs: a sheet closed half-way
// leaves the work to finish (the logo stored, the mails opened, `done` called once).

#include "core/sphere/sheetrules.h"
#include "core/sphere/spheremodel.h"

#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

// The "Create a Talvosphere" sheet: the name, the address name (the slug) and whether the
// server has it free, the logo, the invited addresses and the team domain.
class CreateSphereModel : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(QString slug)>;
    using ServerSource = std::function<std::optional<QUrl>()>;

    static constexpr int longestName = 40; // user-perceived characters
    static constexpr std::chrono::milliseconds checkDelay{300};

    // `done` is called once, after a creation succeeded; `server` gives the configured
    // workspace server (SphereServer::configuredBase() when none is given).
    static std::shared_ptr<CreateSphereModel> make(SphereModel::RunnerSource runner, Done done,
                                                   ServerSource server = {});
    ~CreateSphereModel() override;

    SphereModel &sphere() { return *m_sphere; }

    const QString &name() const { return m_name; }
    void setName(const QString &name); // cut to its first 40 characters
    // The typed address name, else the one made from the name.
    QString slug() const;
    void setTypedSlug(const QString &typed); // from then on the slug no longer follows the name
    std::optional<QString> slugProblem() const;
    bool slugFree() const { return m_free && *m_free == slug() && !slug().isEmpty(); }
    // The server's host for " on <host>", or nothing without a configured server.
    std::optional<QString> serverHost() const;

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);

    const QStringList &emails() const { return m_emails; }
    void setEmails(const QStringList &emails);
    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft); // a draft holding a separator is committed
    const std::optional<QString> &email() const { return m_email; }
    void setEmail(const std::optional<QString> &email);
    bool anyone() const { return m_anyone; }
    void setAnyone(bool anyone);
    bool creating() const { return m_creating; }
    // Why the last creation failed, unless it was the address name being taken.
    const std::optional<QString> &problem() const { return m_problem; }

    std::optional<QString> offeredDomain() const { return teamDomain(m_email); }
    QStringList allEmails() const { return sheetAddresses(m_emails, m_draft); }
    bool tooManyAddresses() const { return allEmails().size() > mostInvitedAddresses; }
    bool canCreate() const;

    // Asks the own address once, when none is known (ownEmail() unless given).
    void findOwnEmail(std::function<QCoro::Task<std::optional<QString>>()> lookup = {});
    // Creates the workspace when canCreate(); returns whether it started.
    bool create();

Q_SIGNALS:
    void changed();

private:
    CreateSphereModel(SphereModel::RunnerSource runner, Done done, ServerSource server);
    void restartCheck();
    void sendCheck();
    static QCoro::Task<> runCheck(std::weak_ptr<CreateSphereModel> weak, quint64 generation, QString slug, QUrl base);
    static QCoro::Task<> runCreate(std::shared_ptr<CreateSphereModel> self, QString slug, QString name,
                                   QStringList emails);
    static QCoro::Task<> runOwnEmail(std::weak_ptr<CreateSphereModel> weak,
                                     std::function<QCoro::Task<std::optional<QString>>()> lookup);

    std::weak_ptr<CreateSphereModel> m_self;
    std::unique_ptr<SphereModel> m_sphere;
    Done m_done;
    ServerSource m_server;
    QTimer m_checkTimer;
    quint64 m_checkGeneration = 0;

    QString m_name;
    std::optional<QString> m_typedSlug;
    QImage m_image;
    QStringList m_emails;
    QString m_draft;
    std::optional<QString> m_email;
    bool m_anyone = true;
    std::optional<QString> m_taken;
    std::optional<QString> m_free;
    bool m_creating = false;
    std::optional<QString> m_problem;
    bool m_askedEmail = false;
};

// The invitations a send made: one row per address, with whether its link was copied last.
class MadeLinksModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { AddressRole = Qt::UserRole + 1, CopiedRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SphereModel::Invited> &made() const { return m_made; }
    void append(const QList<SphereModel::Invited> &more);
    const std::optional<QString> &copiedFor() const { return m_copiedFor; }
    void setCopiedFor(const QString &address);

private:
    QList<SphereModel::Invited> m_made;
    std::optional<QString> m_copiedFor;
};

// The invite sheet over the panel's workspace model.
class InviteSheetModel : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<InviteSheetModel> make(SphereModel &sphere);
    ~InviteSheetModel() override;

    SphereModel *sphere() const { return m_sphere; }

    // The model's name, else the membership's workspace, else "the Talvosphere".
    QString sphereName() const;
    QString title() const;
    // For a member who is not an admin: who can invite.
    QString onlyAdminSentence() const;

    const QStringList &emails() const { return m_emails; }
    void setEmails(const QStringList &emails);
    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft);
    const std::optional<QString> &email() const { return m_email; }
    void setEmail(const std::optional<QString> &email);
    bool onlyDomain() const { return m_onlyDomain; }
    void setOnlyDomain(bool on);
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    bool copied() const { return m_copied; }
    const std::optional<QString> &problem() const { return m_problem; }
    // The sheet's own sentence, else the workspace model's, once that changed or a link was
    // asked for while the sheet is open: a sheet never opens on an earlier sheet's failure.
    std::optional<QString> shownProblem() const;

    MadeLinksModel &made() { return m_made; }
    const MadeLinksModel &made() const { return m_made; }

    QStringList addresses() const { return sheetAddresses(m_emails, m_draft); }
    // The addresses that have no link yet: a retry after a failure asks only for these.
    QStringList pending() const;
    bool tooManyAddresses() const { return addresses().size() > mostInvitedAddresses; }
    bool canSend() const;
    std::optional<QString> offeredDomain() const { return teamDomain(m_email); }
    std::optional<QString> chosenDomain() const { return m_onlyDomain ? offeredDomain() : std::nullopt; }

    void findOwnEmail(std::function<QCoro::Task<std::optional<QString>>()> lookup = {});
    // Invites the pending addresses and opens a mail for each link made; returns whether it
    // started.
    bool send();
    // A new team link, through the workspace model's perform().
    bool makeLink();
    void copyTeamLink();
    void copyMade(int row);

Q_SIGNALS:
    void changed();

private:
    explicit InviteSheetModel(SphereModel &sphere);
    static QCoro::Task<> runSend(std::shared_ptr<InviteSheetModel> self, QStringList addresses,
                                 std::optional<QString> domain);
    static QCoro::Task<> runOwnEmail(std::weak_ptr<InviteSheetModel> weak,
                                     std::function<QCoro::Task<std::optional<QString>>()> lookup);

    std::weak_ptr<InviteSheetModel> m_self;
    QPointer<SphereModel> m_sphere;
    QStringList m_emails;
    QString m_draft;
    std::optional<QString> m_email;
    bool m_onlyDomain = true;
    bool m_sending = false;
    bool m_sent = false;
    bool m_copied = false;
    std::optional<QString> m_problem;
    MadeLinksModel m_made;
    bool m_askedEmail = false;
    bool m_modelProblemShown = false; // the workspace model's problem is this sheet's to show
};

} // namespace talvo

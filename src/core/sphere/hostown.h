#pragma once

#include "core/sphere/invitelink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroFwd>

#include <optional>

class QClipboard;

namespace talvo {

class SecretStore;
class Settings;

// Hosting one's own workspace server, by either road: deploy the server's template with an
// operator token that Talvo made and copied, then check and adopt the address; or claim a
// freshly started server from its claim link. Either way the operator token ends in the
// keyring and the server in the setting "sphereServer". Failures land in `problem`; nothing
// throws. Main thread only.
class HostOwn : public QObject
{
    Q_OBJECT
public:
    // The token of the last deploy and the clipboard's change count right after it was copied.
    struct Made
    {
        QString token;
        quint64 clipboard = 0;
    };

    static const QString tokenService; // "talvi-sphere-operator-token"
    static const QUrl deployPage;
    static const QString exampleWorker; // the kind of address a deployed server has

    static HostOwn &shared();
    HostOwn(Settings &settings, QClipboard &clipboard, SecretStore &store, QObject *parent = nullptr);
    ~HostOwn() override;

    // The keyring account of a server's operator token: its host, and its port when it has
    // one, so that two servers on one machine keep a token each.
    static QString tokenAccount(const QUrl &server);
    // 32 random bytes in base64url: 43 characters.
    static QString makeToken();

    const std::optional<Made> &made() const { return m_made; }
    const QString &address() const { return m_address; }
    const std::optional<QUrl> &checked() const { return m_checked; }
    const std::optional<QString> &problem() const { return m_problem; }
    bool busy() const { return m_busy; }

    // A different address clears `checked` and `problem`.
    void setAddress(const QString &address);
    void setChecked(std::optional<QUrl> checked); // "Not mine" sets none

    // Makes a token, copies it (marked secret, for clipboard managers) and returns the page
    // that deploys the server; the caller opens it.
    QUrl makeOperatorToken();
    // Checks `address` and the server behind it; sets `checked` or `problem`. A result for
    // an address that changed meanwhile is dropped.
    QCoro::Task<void> check();
    // Proves the copied token to the checked server, keeps it and adopts the server.
    QCoro::Task<bool> useChecked();
    // Claims the link's server with a new token and adopts it when it is public; the token is
    // kept before it is sent and removed again when the claim fails.
    QCoro::Task<bool> claim(ClaimLink link);

Q_SIGNALS:
    void madeChanged();
    void addressChanged();
    void checkedChanged();
    void problemChanged();
    void busyChanged();

private:
    void setMade(std::optional<Made> made);
    void setProblem(std::optional<QString> problem);
    void setBusy(bool busy);
    bool clipboardHoldsMadeToken() const;
    void clearCopiedToken();

    Settings &m_settings;
    QPointer<QClipboard> m_clipboard;
    SecretStore &m_store;
    quint64 m_clipboardChanges = 0;
    std::optional<Made> m_made;
    QString m_address;
    std::optional<QUrl> m_checked;
    std::optional<QString> m_problem;
    bool m_busy = false;
};

} // namespace talvo

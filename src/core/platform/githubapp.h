#pragma once

#include "core/platform/shell.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

// The client of one GitHub App: it makes the App's token, reads which accounts installed
// the App, and mints and caches installation tokens, so that a gh command for an owner
// can run as the App's installation there. Everything outside (signing, HTTP, the clock)
// is handed in. Whenever it has no token the command runs with the user's own
// credentials. Used on the thread it lives in, one operation at a time between waits.
class GitHubApp : public QObject
{
    Q_OBJECT
public:
    struct Token
    {
        QString value;
        QDateTime expires;
        bool operator==(const Token &) const = default;
    };

    struct Answer
    {
        int status = 0;
        QByteArray body;
    };

    using Sign = std::function<QByteArray(const QByteArray &input)>;
    // Method, path under the REST API's root, bearer credential; fails only when no answer came.
    using Send = std::function<QCoro::Task<Answer>(QString method, QString path, QString bearer)>;
    using Clock = std::function<QDateTime()>;

    GitHubApp(QString id, Sign sign, Send send, Clock now, QObject *parent = nullptr);

    const QString &id() const { return m_id; }

    // A token for the owner's installation (none: the only installation), or nothing. Never fails.
    QCoro::Task<std::optional<QString>> token(std::optional<QString> owner);
    // Drops every cached token whose value is `refused`.
    void forget(const QString &refused);

    QCoro::Task<std::optional<qint64>> installation(std::optional<QString> owner);
    QCoro::Task<> readInstallations();
    QCoro::Task<std::optional<Token>> mint(qint64 installation);
    // The App's JSON Web Token; throws when signing fails.
    QString jwt() const;

    bool hasInstallations() const { return m_installations.has_value(); }

    // Whether gh arguments address the signed-in user; the values of gh's value flags are skipped.
    static bool isUserCall(const QStringList &args);
    // The repository owner that gh arguments name, if any.
    static std::optional<QString> owner(const QStringList &args);
    // Whether GitHub refused the token the command ran with.
    static bool wasRefused(const Shell::Output &output);

    // The process-wide client that commands run as the App use; nothing sets it yet.
    static std::shared_ptr<GitHubApp> shared();
    static void setShared(std::shared_ptr<GitHubApp> client);

    // The App step of a command run as the App: `run` is the command with the changes to
    // its environment. With no client, a user call or no token, it runs with `env` as it is.
    static QCoro::Task<Shell::Output> runAsApp(QStringList args, EnvironmentOverlay env,
                                               std::function<QCoro::Task<Shell::Output>(EnvironmentOverlay)> run);

private:
    QCoro::Task<> mintInto(qint64 installation, std::shared_ptr<QPromise<std::optional<Token>>> promise);
    std::optional<qint64> lookUp(const std::optional<QString> &owner) const;
    void logFailure(const QString &line) const;

    QString m_id;
    Sign m_sign;
    Send m_send;
    Clock m_now;
    std::optional<QHash<QString, qint64>> m_installations; // lowercased login to installation
    QDateTime m_installationsRead;
    QHash<qint64, Token> m_tokens;
    QHash<qint64, QFuture<std::optional<Token>>> m_minting; // every caller waits on the one request
    QHash<qint64, QDateTime> m_failed;
};

} // namespace talvo

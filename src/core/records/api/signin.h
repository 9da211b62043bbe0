#pragma once

// Sign-ins under way on the runner: GitHub's device sign-in and an agent account's
// sign-in, with the checks that decide whether the application may open their pages.

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

class QJsonValue;

namespace talvo {

struct GitHubSignIn
{
    QUrl url; // the page where the user enters the code
    QString userCode;
    QString expiresAt; // as the runner writes it; not read as a date

    // A GitHub device sign-in: GitHub's device-login page and a code such as "ABCD-1234".
    bool isDeviceCode() const;

    bool operator==(const GitHubSignIn &) const = default;
};

struct GitHubLogin
{
    bool gh = false;
    bool signedIn = false;
    std::optional<QString> user;
    std::optional<GitHubSignIn> signIn;
    bool operator==(const GitHubLogin &) const = default;
};

struct AccountSignIn
{
    QString account;
    QUrl url;
    QString urlText; // `url` as the runner wrote it: QUrl lower-cases the scheme
    std::optional<QString> userCode;
    bool pasteCode = false;
    std::optional<QString> expiresAt;

    // Whether `url` is the agent maker's own sign-in page over https, and so safe to open.
    bool isSecurePage(QStringView agent) const;

    bool operator==(const AccountSignIn &) const = default;
};

// The web domains of each agent maker's own sign-in pages; none for an unknown agent.
QList<QString> signInDomains(QStringView agent);

// GitHub's device-login page.
const QUrl &gitHubDeviceLoginPage();

void decodeJson(const QJsonValue &json, GitHubSignIn &value);
void decodeJson(const JsonView &json, GitHubSignIn &value);
void decodeJson(const QJsonValue &json, GitHubLogin &value);
void decodeJson(const JsonView &json, GitHubLogin &value);
void decodeJson(const QJsonValue &json, AccountSignIn &value);
void decodeJson(const JsonView &json, AccountSignIn &value);

} // namespace talvo

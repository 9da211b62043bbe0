/*
 * Two coroutines that talk to a workspace server through serverRequest. One asks for a sign-in
 * page, runs it as a web sign-in and returns the state and code found in the callback. The other
 * signs a short set of claims, posts them as a form and returns the access token from the answer.
 * They share no state, and both throw RunnerError when an answer lacks what they need.
 */
#include "core/sphere/spheresignin.h"

#include "core/platform/websignin.h"
#include "core/runner/runnererror.h"
#include "core/sphere/formfield.h"
#include "core/sphere/ownerkey.h"

#include <QDateTime>
#include <QUuid>

#include <QCoroTask>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

QJsonObject SphereSignIn::toJson() const { return {{u"state"_s, state}, {u"code"_s, code}}; }

QCoro::Task<SphereSignIn> serverSignIn(SphereServer server, OwnerKey key)
{
    // Named before the await: GCC 12 mishandles initializer lists and aggregate temporaries
    // inside a co_await.
    const QStringList path{u"signin"_s, u"google"_s};
    const SphereBody request = SphereBody::json({{u"owner_key"_s, key.publicKeyText()}});
    const QByteArray body = co_await serverRequest(server, "POST", path, std::nullopt, request);
    const QJsonObject answer = answerObject(body);
    const QJsonValue page = answer.value("url"_L1);
    const QJsonValue state = answer.value("state"_L1);
    const QUrl pageUrl(page.toString(), QUrl::StrictMode);
    // StrictMode makes a malformed address invalid instead of repairing it, and the scheme check
    // means that no page but an https one is opened, whatever the server answers.
    if (!page.isString() || !state.isString() || !pageUrl.isValid() || pageUrl.scheme() != QLatin1StringView("https"))
        throw RunnerError(u"The Talvosphere gave no sign-in page."_s);

    const QUrl callback = co_await WebSignIn::run(pageUrl, QString(sphereSignInScheme));
    const auto items = queryItems(callback);
    const std::optional<QString> returnedState = queryItemValue(u"state"_s, items);
    const std::optional<QString> code = queryItemValue(u"code"_s, items);
    // An empty optional never equals a string, so a callback without a state fails here just as
    // one with a different state does. The match ties the callback to the page requested above.
    if (returnedState != state.toString() || !code)
        throw RunnerError(u"The sign-in didn't finish, or that account can't do this here."_s);
    co_return SphereSignIn{*returnedState, *code};
}

QCoro::Task<QString> exchangeToken(SphereServer server, QString owner, QString sphere, OwnerKey key, QString scope)
{
    const qint64 issued = QDateTime::currentSecsSinceEpoch();
    // The owner is both issuer and subject, and the audience names one workspace. Issued at 1000,
    // the assertion expires at 1300. The fresh UUID gives each assertion an id of its own.
    const QJsonObject claims{{u"iss"_s, owner},
                             {u"sub"_s, owner},
                             {u"aud"_s, u"talvi-sphere:"_s + sphere},
                             {u"iat"_s, issued},
                             {u"exp"_s, issued + 300},
                             {u"jti"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()},
                             {u"scope"_s, scope}};
    const QString form = QStringList{formField(u"grant_type"_s, u"urn:ietf:params:oauth:grant-type:token-exchange"_s),
                                     formField(u"subject_token_type"_s, u"urn:ietf:params:oauth:token-type:jwt"_s),
                                     formField(u"subject_token"_s, key.jwt(claims))}
                             .join(QLatin1Char('&'));
    const QStringList path{u"oauth"_s, u"token"_s};
    const SphereBody request = SphereBody::form(form);
    const QByteArray body = co_await serverRequest(server, "POST", path, std::nullopt, request);
    const QJsonValue token = answerObject(body).value("access_token"_L1);
    if (!token.isString() || token.toString().isEmpty())
        throw RunnerError(u"The Talvosphere gave no token."_s);
    co_return token.toString();
}

} // namespace talvo

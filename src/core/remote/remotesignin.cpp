/*
 * Settles which account this computer's key belongs to at the control plane, signing in through
 * the browser only when the plane answers 410. ensureInstallation drives the whole path: it asks
 * for the installation, starts a sign-in, hands the page to the given Authenticate function, lets
 * callbackCode check the link that comes back, and trades state and code for a registration.
 * Nothing is kept between calls; what later steps need travels in the arguments and the Outcome.
 */
#include "core/remote/remotesignin.h"

#include "core/platform/websignin.h"

#include <QJsonObject>

#include <QCoroTask>

namespace talvo::remotesignin {

using namespace Qt::Literals::StringLiterals;

const QString signInNeeded = u"Sign in again to turn remote access back on."_s;

Authenticate browserSignIn()
{
    return [](QUrl page) { return WebSignIn::run(std::move(page), QString(callbackScheme)); };
}

QList<ControlPlane::Provider> knownProviders(const QList<QString> &names)
{
    QList<ControlPlane::Provider> known;
    // Looping over this fixed list instead of `names` sets the order and drops unknown names and
    // repeats.
    for (const ControlPlane::Provider provider : {ControlPlane::Provider::google, ControlPlane::Provider::apple}) {
        if (names.contains(ControlPlane::rawValue(provider)))
            known.append(provider);
    }
    return known;
}

QString callbackCode(const QUrl &callback, const ControlPlane::SignIn &signIn, ControlPlane::Provider provider)
{
    const auto items = queryItems(callback);
    const std::optional<QString> state = queryItemValue(u"state"_s, items);
    const std::optional<QString> code = queryItemValue(u"code"_s, items);
    // The state ties the link to this very sign-in, so one left over from an earlier attempt is
    // refused; a missing state compares unequal and fails the same way.
    if (callback.scheme() != callbackScheme || callback.host(QUrl::FullyEncoded) != "done"_L1 || state != signIn.state
        || !code) {
        throw Error(u"Sign in with "_s + (provider == ControlPlane::Provider::apple ? u"Apple"_s : u"Google"_s)
                    + u" didn\u2019t finish. Try again."_s);
    }
    return *code;
}

QCoro::Task<Outcome> ensureInstallation(ControlPlane plane, InstallationSigner key, ControlPlane::Provider provider,
                                        Authenticate authenticate, QString name)
{
    try {
        const ControlPlane::Installation known = co_await plane.installation(key);
        co_return Outcome{known.account, std::nullopt};
    } catch (const ControlPlaneFailure &failure) {
        // Other statuses go to the caller, so a passing outage never sends the user to sign in.
        // The sign-in follows outside the handler because co_await isn't allowed inside a catch
        // block.
        if (failure.status() != 410)
            throw;
    }
    if (!authenticate)
        throw Error(signInNeeded);
    const ControlPlane::SignIn signIn = co_await plane.startSignIn(provider, key);
    // Query and fragment are left out for this check only; the page is opened with its full
    // address.
    if (!ControlPlane::isUsableBase(QUrl(signIn.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment))))
        throw Error(u"The sign-in page couldn't open."_s);
    const QUrl callback = co_await authenticate(signIn.url);
    const QString code = callbackCode(callback, signIn, provider);
    const QJsonObject body{{u"name"_s, name.isEmpty() ? u"Computer"_s : name},
                           {u"platform"_s, ControlPlane::platform},
                           {u"signIn"_s, signIn.state},
                           {u"signInCode"_s, code}};
    const ControlPlane::Registration registration = co_await plane.registration(body, key);
    co_return Outcome{registration.installation.account,
                      registration.evicted ? std::optional<QString>(registration.evicted->name) : std::nullopt};
}

} // namespace talvo::remotesignin

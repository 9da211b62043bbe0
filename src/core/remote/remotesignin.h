#pragma once

#include "core/remote/controlplane.h"

#include <QCoro/QCoroFwd>

#include <functional>

namespace talvo {

// Making sure the control plane knows this computer's installation: a sign-in in the
// browser and the registration it allows, when the installation is unknown.
namespace remotesignin {

// The scheme of the sign-in's callback link ("talvo-signin://done?state=…&code=…").
inline constexpr QLatin1StringView callbackScheme{"talvo-signin"};

// Opens the sign-in page and returns the callback link; WebSignIn::run by default.
using Authenticate = std::function<QCoro::Task<QUrl>(QUrl page)>;
Authenticate browserSignIn();

// The providers this application knows among `names`, google before apple.
QList<ControlPlane::Provider> knownProviders(const QList<QString> &names);

// The code of a callback that ends `signIn`. Throws Error "Sign in with Google didn't
// finish. Try again." (or Apple) when its scheme or host differ in any way, or its state
// differs or it has no code.
QString callbackCode(const QUrl &callback, const ControlPlane::SignIn &signIn, ControlPlane::Provider provider);

// Why remote access can't be set up again without the user.
extern const QString signInNeeded;

struct Outcome
{
    std::optional<ControlPlane::Account> account; // to remember
    std::optional<QString> evicted; // the computer removed to make room
};

// Asks the control plane for the installation; when it answers 410, signs in with
// `provider` and registers as `name`. Failures pass on unchanged. A sign-in page that
// isn't https (or http to this computer) is never opened. Without `authenticate` no
// sign-in starts: an unknown installation throws Error with signInNeeded instead.
QCoro::Task<Outcome> ensureInstallation(ControlPlane plane, InstallationSigner key, ControlPlane::Provider provider,
                                        Authenticate authenticate, QString name);

} // namespace remotesignin

} // namespace talvo

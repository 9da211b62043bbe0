// The agent account calls: adding an account, taking a tool's own login, the usage reserve,
// removing an account, and driving an account's sign-in.
#include "core/records/account.h"
#include "core/records/api/bodies.h"
#include "core/records/api/signin.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

using namespace std::chrono_literals;

namespace {

RunnerPath signInPath(const QString &id)
{
    return std::move(RunnerPath("v1/accounts").alphanumericId(id).words("sign-in"));
}

} // namespace

QCoro::Task<AccountState> Runner::addAccount(QString agent, QString name, QString payer) const
{
    const NewAccountBody body{std::move(agent), std::move(name),
                              payer.isEmpty() ? std::nullopt : std::optional(std::move(payer))};
    return fetch<AccountState>(*this, RunnerCall::post(RunnerPath("v1/accounts"), toJson(body)));
}

QCoro::Task<AccountState> Runner::useOwnLogin(QString agent) const
{
    const DefaultAccountBody body{std::move(agent), true};
    return fetch<AccountState>(*this, RunnerCall::post(RunnerPath("v1/accounts"), toJson(body)));
}

QCoro::Task<void> Runner::removeAccount(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/accounts").alphanumericId(id)));
}

QCoro::Task<AccountState> Runner::reserveAccount(QString id, bool lift) const
{
    // This id travels as the runner gave it, unlike the sign-in calls'.
    const RunnerPath path = std::move(RunnerPath("v1/accounts").id(id).words("reserve"));
    return fetch<AccountState>(*this, RunnerCall::post(path, toJson(ReserveBody{lift})));
}

QCoro::Task<AccountSignIn> Runner::accountSignIn(QString id) const
{
    return fetch<AccountSignIn>(*this, RunnerCall::get(signInPath(id)));
}

QCoro::Task<AccountState> Runner::sendAccountSignInCode(QString id, QString code) const
{
    // The runner hands the code to the tool and waits for it to finish signing in.
    RunnerCall call = RunnerCall::post(signInPath(id), toJson(SignInCodeBody{std::move(code)}));
    call.timeout = 75s;
    return fetch<AccountState>(*this, std::move(call));
}

QCoro::Task<void> Runner::cancelAccountSignIn(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(signInPath(id)));
}

} // namespace talvo

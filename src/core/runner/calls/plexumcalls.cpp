// Signing the runner in to a Plexum server, cancelling that, and disconnecting.
#include "core/records/api/bodies.h"
#include "core/records/watch/plexumstatus.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

QCoro::Task<PlexumSignIn> Runner::signInPlexum(PlexumStatus::Server server) const
{
    // A preset goes by its id alone, a custom server by its address alone.
    PlexumSignInBody body;
    if (server.preset)
        body.preset = server.preset;
    else
        body.url = server.url;
    return fetch<PlexumSignIn>(*this, RunnerCall::post(RunnerPath("v1/plexum/sign-in"), toJson(body)));
}

QCoro::Task<void> Runner::cancelPlexumSignIn() const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/plexum/sign-in")));
}

QCoro::Task<void> Runner::disconnectPlexum() const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/plexum")));
}

} // namespace talvo

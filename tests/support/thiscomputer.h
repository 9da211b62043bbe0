#pragma once

// This computer's checks and device over the given settings, built as the application builds
// them for its feed.

#include "core/mac/macchecks.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/remote/macdevice.h"

namespace talvo::test {

struct ThisComputer
{
    explicit ThisComputer(Settings &settings = Settings::shared())
        : checks(settings)
        , device(settings, systemSecretStore())
    {
    }

    MacChecks checks;
    MacDevice device;
};

} // namespace talvo::test

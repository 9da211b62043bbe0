/*
 * Maps a stored number to a first-launch step, picks the step a user still needs, and gives the
 * texts of the navigation bar for a step. It keeps no state, so each answer depends on the
 * arguments and the current translation alone.
 */
#include "core/app/firstlaunchstep.h"

#include "core/records/account.h"

#include <QCoreApplication>

#include <algorithm>

namespace talvo {

namespace {

QString firstLaunchStepTr(const char *text) { return QCoreApplication::translate("FirstLaunch", text); }

} // namespace

std::optional<FirstLaunchStep> firstLaunchStep(int raw)
{
    // Checked before the cast, since a negative number would turn into a huge index: 3 gives
    // github, while 4 and -1 give none.
    if (raw < 0 || raw >= static_cast<int>(allFirstLaunchSteps.size()))
        return std::nullopt;
    return allFirstLaunchSteps[static_cast<std::size_t>(raw)];
}

bool countsAsSignedIn(const AccountState &account) { return account.isSignedIn(); }

std::optional<FirstLaunchStep> firstNeededStep(bool accessibilityTrusted, const QList<AccountState> &accounts,
                                               bool gitHubSignedIn)
{
    if (!accessibilityTrusted)
        return FirstLaunchStep::talk;
    // An empty account list also lands here, because none_of is true of an empty list.
    if (std::none_of(accounts.cbegin(), accounts.cend(), countsAsSignedIn))
        return FirstLaunchStep::agents;
    if (gitHubSignedIn)
        return std::nullopt;
    return FirstLaunchStep::github;
}

FirstLaunchNav firstLaunchNav(FirstLaunchStep step)
{
    switch (step) {
    case FirstLaunchStep::hello:
        return {false, firstLaunchStepTr("Skip"), firstLaunchStepTr("Let's go")};
    case FirstLaunchStep::talk:
        return {true, firstLaunchStepTr("Skip"), firstLaunchStepTr("Continue")};
    case FirstLaunchStep::agents:
        return {true, firstLaunchStepTr("Skip"), firstLaunchStepTr("Continue")};
    case FirstLaunchStep::github:
        return {true, firstLaunchStepTr("Skip and finish"), firstLaunchStepTr("Finish")};
    }
    // Reached only by a value outside the enum, which gets no back button and empty texts.
    return {};
}

} // namespace talvo

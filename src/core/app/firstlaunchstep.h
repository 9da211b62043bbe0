#pragma once

// The first-launch window's four steps in their order, the rule that picks the step a
// returning user still needs, and what the navigation bar shows on each step.

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace talvo {

struct AccountState;

enum class FirstLaunchStep { hello = 0, talk = 1, agents = 2, github = 3 };

inline constexpr std::array<FirstLaunchStep, 4> allFirstLaunchSteps{FirstLaunchStep::hello, FirstLaunchStep::talk,
                                                                    FirstLaunchStep::agents, FirstLaunchStep::github};

// None outside 0 to 3.
std::optional<FirstLaunchStep> firstLaunchStep(int raw);

// An account the runner calls signed in, or, when the runner does not say, one with a label.
bool countsAsSignedIn(const AccountState &account);

// The first step that still needs the user, or none; never hello.
std::optional<FirstLaunchStep> firstNeededStep(bool accessibilityTrusted, const QList<AccountState> &accounts,
                                               bool gitHubSignedIn);

// The navigation bar's buttons on a step.
struct FirstLaunchNav
{
    bool back = false; // "Back" shows
    QString skip;
    QString main;

    bool operator==(const FirstLaunchNav &) const = default;
};

FirstLaunchNav firstLaunchNav(FirstLaunchStep step);

} // namespace talvo

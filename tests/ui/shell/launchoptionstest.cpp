/*
 * Checks what is settled before the application starts: how the command line becomes options and
 * links, and whether the environment names a display to draw on. Both functions get their input as
 * arguments, so neither table depends on how the test program itself was launched.
 */
#include "ui/shell/launchoptions.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(LaunchOptions, ReadsTheFlagsAndKeepsTheLinksInOrder)
{
    const QString claim = QStringLiteral("talvo://claim/example.com#abc");
    const QString join = QStringLiteral("talvo://join/example.com#id=1");
    const struct
    {
        // The expected options are written in member order: replace, at login, links. The
        // autostart entry is thus {false, true, {}}.
        const char *name;
        QStringList arguments;
        LaunchOptions expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"the autostart entry", {QStringLiteral("--at-login")}, {false, true, {}}},
        {"links and a replace", {claim, QStringLiteral("--replace"), join}, {true, false, {claim, join}}},
        {"unknown options are passed over", {QStringLiteral("--verbose"), claim}, {false, false, {claim}}},
        {"after --, everything is a link",
         {QStringLiteral("--"), QStringLiteral("--at-login")},
         {false, false, {QStringLiteral("--at-login")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LaunchOptions::parse(c.arguments), c.expected);
    }
}

TEST(LaunchOptions, WithoutADisplayOrAChosenPlatformThereIsASentence)
{
    const struct
    {
        const char *name;
        QStringList variables;
        bool shows;
    } cases[] = {
        {"X11", {QStringLiteral("DISPLAY=:0")}, true},
        {"Wayland", {QStringLiteral("WAYLAND_DISPLAY=wayland-0")}, true},
        {"offscreen", {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, true},
        {"an empty display", {QStringLiteral("DISPLAY=")}, false},
        {"nothing", {QStringLiteral("HOME=/home/u")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This starts empty, so the display of the machine running the tests can't turn a failing
        // case into a passing one.
        QProcessEnvironment environment;
        // The split is at the first "=": "DISPLAY=:0" gives the value ":0", while "DISPLAY="
        // inserts a variable that is present but empty and must count as no display.
        for (const QString &variable : c.variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const std::optional<QString> problem = missingDisplayProblem(environment);
        EXPECT_EQ(problem.has_value(), !c.shows);
    }
}

} // namespace
} // namespace talvo

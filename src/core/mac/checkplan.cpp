/*
 * Builds the list of commands for a check without running anything. commands() is the one source
 * of the steps: appleCommands() filters it and plan() picks between the two. withResultBundle()
 * adapts a single step afterwards. Where a function here has a `cacheFolder` parameter, it hides
 * the function of that name.
 */
#include "core/mac/checkplan.h"

#include "core/platform/paths.h"

namespace talvo::maccheck {

namespace {

Command xcodeStep(const QString &name, const QString &scheme, const QString &destination, const QString &cacheFolder)
{
    // Settings given on the command line override the project's: "-" signs ad hoc and the team
    // stays empty, so no developer account is needed. `test` has to stay last, as
    // withResultBundle() inserts in front of it.
    return Command{name,
                   {QStringLiteral("xcodebuild"), QStringLiteral("-project"), QStringLiteral("apps/Talvo.xcodeproj"),
                    QStringLiteral("-scheme"), scheme, QStringLiteral("-destination"), destination,
                    QStringLiteral("-derivedDataPath"), cacheFolder + QStringLiteral("/DerivedData"),
                    QStringLiteral("CODE_SIGN_IDENTITY=-"), QStringLiteral("CODE_SIGN_STYLE=Manual"),
                    QStringLiteral("DEVELOPMENT_TEAM="), QStringLiteral("PROVISIONING_PROFILE_SPECIFIER="),
                    QStringLiteral("ENABLE_HARDENED_RUNTIME=NO"), QStringLiteral("test")},
                   1200,
                   std::nullopt};
}

} // namespace

QList<Command> commands(const QString &cacheFolder)
{
    return {
        Command{QStringLiteral("Runner tests (swift test)"),
                {QStringLiteral("swift"), QStringLiteral("test"), QStringLiteral("--scratch-path"),
                 cacheFolder + QStringLiteral("/swiftpm")},
                1800,
                std::nullopt},
        xcodeStep(QStringLiteral("Mac app and MacTests"), QStringLiteral("Talvo"), QStringLiteral("platform=macOS"),
                  cacheFolder),
        xcodeStep(QStringLiteral("iPhone app with Watch, and iOSTests"), QStringLiteral("TalvoPhone"),
                  QStringLiteral("platform=iOS Simulator,name=iPhone 17,OS=latest"), cacheFolder),
    };
}

QList<Command> appleCommands(const QString &cacheFolder)
{
    QList<Command> xcode;
    for (const Command &command : commands(cacheFolder)) {
        if (command.runs(u"xcodebuild"))
            xcode.append(command);
    }
    return xcode;
}

QList<Command> plan(const std::optional<MacCheck::Kind> &kind, const QString &cacheFolder)
{
    // An absent kind compares unequal to apple and so gets the full list.
    return kind == MacCheck::Kind::apple ? appleCommands(cacheFolder) : commands(cacheFolder);
}

Command withResultBundle(const Command &command, const QString &bundle)
{
    if (!command.runs(u"xcodebuild"))
        return command;
    Command bundled = command;
    // Both go in before the closing `test`: with 15 arguments the flag lands at index 14, then the
    // bundle at 15 once there are 16, which leaves `test` at 16.
    bundled.arguments.insert(bundled.arguments.size() - 1, QStringLiteral("-resultBundlePath"));
    bundled.arguments.insert(bundled.arguments.size() - 1, bundle);
    return bundled;
}

QString cacheFolder() { return talvoHome() + QStringLiteral("/checks/cache"); }

} // namespace talvo::maccheck

// Choosing a simulator runtime and the plan of commands. The simctl JSON here follows the
// keys the choice reads, so it proves that the choice keeps to those, not to the real tool.
#include "core/mac/checkruntimes.h"
#include "core/mac/checkplan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

// 18.10 is newer than 18.9 by number but sorts before it as text, so these values catch a
// comparison by characters.
const Runtime newest{QStringLiteral("18.10"), QStringLiteral("22A10")};
const Runtime middle{QStringLiteral("18.9"), QStringLiteral("22A9")};
const Runtime oldest{QStringLiteral("17.5"), QStringLiteral("21F79")};

// The input runs from oldest to newest and the result must run the other way. A missing
// isAvailable counts as available, and so does the text "yes", which is no boolean. 19.0 drops out
// as an unavailable runtime, 19.1 for its unavailable iPhone 17, 19.2 for having none, and watchOS
// for its platform, although its version is the highest. 18.9 stays with an empty build.
TEST(CheckRuntimes, ListsTheRuntimesThatRunTheIPhone)
{
    const QByteArray listed = R"j({"runtimes":[
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-17-5","version":"17.5","buildversion":"21F79"},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-18-9","version":"18.9","isAvailable":true},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-18-10","version":"18.10","buildversion":"22A10"},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-19-0","version":"19.0","isAvailable":false},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-19-1","version":"19.1"},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-19-2","version":"19.2"},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.watchOS-11-0","version":"20.0"}]})j";
    const QByteArray devices = R"j({"devices":{
        "com.apple.CoreSimulator.SimRuntime.iOS-17-5":[{"name":"iPhone 17"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-18-9":[{"name":"iPhone 16"},{"name":"iPhone 17","isAvailable":true}],
        "com.apple.CoreSimulator.SimRuntime.iOS-18-10":[{"name":"iPhone 17","isAvailable":"yes"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-19-0":[{"name":"iPhone 17"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-19-1":[{"name":"iPhone 17","isAvailable":false}],
        "com.apple.CoreSimulator.SimRuntime.iOS-19-2":[{"name":"iPhone 16"}],
        "com.apple.CoreSimulator.SimRuntime.watchOS-11-0":[{"name":"iPhone 17"}]}})j";
    const QList<Runtime> expected{
        {QStringLiteral("18.10"), QStringLiteral("22A10")}, {QStringLiteral("18.9"), QString()}, oldest};
    EXPECT_EQ(runtimes(listed, devices, iPhoneDevice), expected);
    EXPECT_TRUE(runtimes("not json", devices, iPhoneDevice).isEmpty());
    EXPECT_TRUE(runtimes(listed, R"j({"devices":[]})j", iPhoneDevice).isEmpty());
}

// Versions compare part by part as numbers, and the longer one wins when the shared parts are
// equal: 18.0 is newer than 18. The results fit leaving out a part that can't be read as a number,
// so 18..2 counts as 18.2 and 18.a as 18. The long row of nines overflows and loses to 1.
TEST(CheckRuntimes, ComparesVersions)
{
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"18.10", "18.9", true}, {"18.9", "18.10", false},
        {"18.0", "18", true},    {"18", "18.0", false},
        {"18.a", "18.0", false}, {"18.1", "18.a", true},
        {"18.1", "18.1", false}, {"18..2", "18.1", true},
        {"+18", "17", true},     {"99999999999999999999", "1", false},
    };
    for (const auto &[version, than, newer] : cases)
        EXPECT_EQ(isNewer(QString::fromUtf8(version), QString::fromUtf8(than)), newer) << version << " " << than;
}

TEST(CheckRuntimes, ChoosesAndLearns)
{
    const QList<Runtime> installed{newest, middle, oldest};
    RuntimeMemory memory;
    // With nothing installed there is no choice to make, whatever the memory holds.
    EXPECT_EQ(preferred(memory, {}), std::nullopt);
    EXPECT_EQ(preferred(memory, installed), newest);
    EXPECT_EQ(fallback(memory, newest, installed), middle);

    // The memory stores labels, which name version and build. With the two newest marked as hung,
    // both choices skip to 17.5.
    memory.hung = {newest.label(), middle.label()};
    EXPECT_EQ(preferred(memory, installed), oldest);
    EXPECT_EQ(fallback(memory, newest, installed), oldest);
    memory.working = middle.label(); // what worked last wins, even though it hung since
    EXPECT_EQ(preferred(memory, installed), middle);

    // With every runtime marked as hung, the first choice is still the newest, so a check can go
    // on. The fallback gives nothing, since moving from one hung runtime to another gains nothing.
    memory = RuntimeMemory{{newest.label(), middle.label(), oldest.label()}, std::nullopt};
    EXPECT_EQ(preferred(memory, installed), newest);
    EXPECT_EQ(fallback(memory, newest, installed), std::nullopt);

    // A rerun without a fallback that ran cleanly: hung, then working, so it leaves the list.
    StepOutcome retried;
    retried.step.retried = true;
    memory = RuntimeMemory{};
    learn(memory, retried, newest, std::nullopt);
    EXPECT_EQ(memory, (RuntimeMemory{{}, newest.label()}));
    // The trouble came back on the fallback: both hung, nothing works.
    retried.troubled = true;
    learn(memory, retried, newest, middle);
    EXPECT_EQ(memory, (RuntimeMemory{{newest.label(), middle.label()}, std::nullopt}));

    // An ordinary problem says nothing about the runtime: `oldest` becomes neither hung nor
    // working.
    StepOutcome failed;
    failed.problem = QStringLiteral("broken");
    learn(memory, failed, oldest, std::nullopt);
    EXPECT_EQ(memory.working, std::nullopt);
    // A clean run sets `middle` as working and takes it off the hung list, which leaves `newest`
    // there.
    learn(memory, StepOutcome{}, middle, std::nullopt);
    EXPECT_EQ(memory, (RuntimeMemory{{newest.label()}, middle.label()}));
}

TEST(CheckRuntimes, KeepsTheMemoryInAFile)
{
    QTemporaryDir home;
    // The folder "checks" doesn't exist in the new temporary home, so saving has to create it.
    const QString file = home.filePath(QStringLiteral("checks/runtimes.json"));
    // A missing file reads as an empty memory, which is the state of a first run.
    EXPECT_EQ(loadRuntimeMemory(file), RuntimeMemory{});
    const RuntimeMemory memory{{newest.label()}, middle.label()};
    saveRuntimeMemory(memory, file);
    EXPECT_EQ(loadRuntimeMemory(file), memory);

    // The hung list is required and the working runtime is optional. Without "hung" the whole file
    // is dropped, even a usable "working"; without "working" the list is kept. The label in the
    // text is that of `middle`.
    const std::pair<const char *, RuntimeMemory> cases[] = {
        {R"j({"working":"iOS 18.9 (22A9)"})j", RuntimeMemory{}},
        {R"j({"hung":["iOS 18.9 (22A9)"]})j", RuntimeMemory{{middle.label()}, std::nullopt}},
        {"damaged", RuntimeMemory{}},
        {"[]", RuntimeMemory{}},
    };
    for (const auto &[text, expected] : cases) {
        QFile written(file);
        // Truncate removes the previous case's text, which could otherwise stay behind a shorter
        // one.
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(text);
        written.close();
        EXPECT_EQ(loadRuntimeMemory(file), expected) << text;
    }
}

// A check without a kind gets the same steps as a merge check. An Apple check leaves out the first
// step, the runner tests.
TEST(CheckPlan, PlansTheStepsOfEachKind)
{
    const QString cache = QStringLiteral("/c");
    const auto names = [](const QList<Command> &commands) {
        QStringList list;
        for (const Command &command : commands)
            list.append(command.name);
        return list;
    };
    const QStringList all{QStringLiteral("Runner tests (swift test)"), QStringLiteral("Mac app and MacTests"),
                          QStringLiteral("iPhone app with Watch, and iOSTests")};
    EXPECT_EQ(names(plan(std::nullopt, cache)), all);
    EXPECT_EQ(names(plan(MacCheck::Kind::merge, cache)), all);
    EXPECT_EQ(names(plan(MacCheck::Kind::apple, cache)), all.mid(1));

    const QList<Command> steps = commands(cache);
    // The swift step comes back unchanged. For xcodebuild the two new arguments go before the last
    // one, so the action "test" stays at the end.
    EXPECT_EQ(withResultBundle(steps[0], QStringLiteral("/r/b.xcresult")), steps[0]);
    const Command bundled = withResultBundle(steps[1], QStringLiteral("/r/b.xcresult"));
    EXPECT_EQ(
        bundled.arguments.mid(bundled.arguments.size() - 3),
        QStringList({QStringLiteral("-resultBundlePath"), QStringLiteral("/r/b.xcresult"), QStringLiteral("test")}));
}

// The test reads fixed positions: steps[2] is the iPhone step and arguments[6] its destination.
// Adding an argument before it in commands() means changing the index here.
TEST(CheckPlan, MovesTheIPhoneStepToARuntime)
{
    const QList<Command> steps = commands(QStringLiteral("/c"));
    const Command moved = onRuntime(steps[2], middle);
    EXPECT_EQ(moved.arguments[6], QStringLiteral("platform=iOS Simulator,name=iPhone 17,OS=18.9"));
    EXPECT_EQ(moved.runtime, middle);
    EXPECT_EQ(moved.timeout, steps[2].timeout);
    EXPECT_EQ(onRuntime(steps[1], middle), steps[1]); // the Mac step uses no simulator

    // Here "-destination" comes last and has no value after it, so reading the next argument would
    // run past the end of the list. The command must come back unchanged, and again once the
    // option is gone.
    Command last{QStringLiteral("x"),
                 {QStringLiteral("xcodebuild"), QStringLiteral("Simulator"), QStringLiteral("-destination")},
                 60,
                 {}};
    EXPECT_EQ(onRuntime(last, middle), last);
    last.arguments.removeLast();
    EXPECT_EQ(onRuntime(last, middle), last);
}

} // namespace
} // namespace talvo::maccheck

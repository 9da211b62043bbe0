#pragma once

// The values a check's run passes between its stages: the command of a step, the simulator
// runtime it runs on, one attempt at it, what reading the attempt concluded, the step's
// outcome, and the Mac's own trouble that earns a step a second run.

#include "core/records/coding/jsonview.h"
#include "core/records/maccheck.h"

#include <QByteArray>
#include <QStringList>

namespace talvo::maccheck {

// The Mac's own trouble, not the code under test's.
enum class Trouble { hung, lostConnection, boot, install, daemon, noResults };

// Which simulator runtimes hung a test run, and the one that last worked.
struct RuntimeMemory
{
    QList<QString> hung;
    std::optional<QString> working;

    bool operator==(const RuntimeMemory &) const = default;
};

void decodeJson(const QJsonValue &json, RuntimeMemory &value);
void decodeJson(const JsonView &json, RuntimeMemory &value);
QJsonValue encodeJson(const RuntimeMemory &value);

struct Runtime
{
    QString version;
    QString build;

    // "iOS 18.2 (22C150)"
    QString label() const;

    bool operator==(const Runtime &) const = default;
};

struct Command
{
    QString name;
    QStringList arguments;
    double timeout = 0; // seconds
    std::optional<Runtime> runtime;

    // Whether it runs on the iPhone simulator.
    bool usesSimulator() const;
    // The deadline in whole minutes, the fraction dropped.
    qint64 minutes() const;
    // Whether the tool it runs is `tool`.
    bool runs(QStringView tool) const { return !arguments.isEmpty() && arguments.first() == tool; }

    bool operator==(const Command &) const = default;
};

struct Attempt
{
    qint32 status = 0;
    QString output; // standard output and error together
    bool timedOut = false;
    std::optional<QByteArray> summary; // the result bundle's JSON summary
    bool bundled = false; // a result bundle exists
    qint64 seconds = 0;

    bool operator==(const Attempt &) const = default;
};

// What reading one attempt concluded.
struct Verdict
{
    enum class Kind { passed, failed, trouble, couldNotRun };

    Kind kind = Kind::passed;
    QList<MacCheck::FailingTest> tests; // failed
    std::optional<QString> note; // failed, couldNotRun
    Trouble trouble = Trouble::hung; // trouble
    QString problem; // couldNotRun

    static Verdict passing() { return {}; }
    static Verdict failing(QList<MacCheck::FailingTest> tests, std::optional<QString> note)
    {
        return {Kind::failed, std::move(tests), std::move(note), Trouble::hung, {}};
    }
    static Verdict troubled(Trouble trouble) { return {Kind::trouble, {}, std::nullopt, trouble, {}}; }
    static Verdict notRun(QString problem, std::optional<QString> note)
    {
        return {Kind::couldNotRun, {}, std::move(note), Trouble::hung, std::move(problem)};
    }

    bool operator==(const Verdict &) const = default;
};

struct StepOutcome
{
    MacCheck::Step step;
    std::optional<QString> note;
    std::optional<QString> problem;
    bool troubled = false; // the Mac's own trouble came back on the step's second run

    bool operator==(const StepOutcome &) const = default;
};

} // namespace talvo::maccheck

namespace talvo {

template<>
struct EnumNames<maccheck::Trouble>
{
    static constexpr EnumEntry<maccheck::Trouble> entries[] = {
        {maccheck::Trouble::hung, "hung"},     {maccheck::Trouble::lostConnection, "lostConnection"},
        {maccheck::Trouble::boot, "boot"},     {maccheck::Trouble::install, "install"},
        {maccheck::Trouble::daemon, "daemon"}, {maccheck::Trouble::noResults, "noResults"},
    };
};

} // namespace talvo

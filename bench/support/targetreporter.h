#pragma once

// Time targets of benchmarks, checked after the usual table: each benchmark that registered one
// prints its mean time per iteration beside the target, and "missed" when it misses.
//
//     const bool registered = bench::timeTarget("layOutAGroupOfRows", 16);   // at most 16 ms
//     bench::TargetReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace talvo::bench {

// The targets by benchmark name (its arguments left out), in milliseconds.
inline std::map<std::string, double> &timeTargets()
{
    static std::map<std::string, double> targets;
    return targets;
}

inline bool timeTarget(const std::string &benchmark, double milliseconds)
{
    timeTargets()[benchmark] = milliseconds;
    return true;
}

class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const auto target = timeTargets().find(run.run_name.function_name);
            if (target != timeTargets().end())
                m_lines.push_back(
                    {run.benchmark_name(), run.real_accumulated_time * 1e3 / double(run.iterations), target->second});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Line &line : m_lines)
            std::printf("%s: %.2f ms, target at most %.0f ms: %s\n", line.name.c_str(), line.ms, line.target,
                        line.ms <= line.target ? "met" : "missed");
    }

private:
    struct Line
    {
        std::string name;
        double ms;
        double target;
    };
    std::vector<Line> m_lines;
};

} // namespace talvo::bench

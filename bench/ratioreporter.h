#pragma once

// The usual console table, then a summary that compares the benchmarks' mean times.
//
//     RatioReporter reporter([](const RatioReporter &r) {
//         std::printf("ratio %.2f\n", r.seconds("decodeJobs") / r.seconds("parseOnly"));
//     });
//     benchmark::RunSpecifiedBenchmarks(&reporter);

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

namespace talvo {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::function<void(const RatioReporter &)> summary)
        : m_summary(std::move(summary))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_summary(*this);
    }

    // The mean time of one iteration of a benchmark run with Iterations(8); 0 when it did not run.
    double seconds(const std::string &benchmark) const
    {
        const auto found = m_seconds.find(benchmark + "/iterations:8");
        return found == m_seconds.end() ? 0 : found->second;
    }

private:
    std::function<void(const RatioReporter &)> m_summary;
    std::map<std::string, double> m_seconds;
};

} // namespace talvo

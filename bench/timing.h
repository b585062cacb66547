// Wall-clock timing and rounds set against their baselines, shared by the benchmark drivers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#ifndef PORTORA_BENCH_BUILD_TYPE
#define PORTORA_BENCH_BUILD_TYPE "unknown"
#endif

namespace bench {

// The build this benchmark was compiled in, printed before main runs: its targets hold for one
// build type.
inline const bool kBuildTypePrinted = [] {
    std::printf("build type: %s\n", PORTORA_BENCH_BUILD_TYPE);
    return true;
}();

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The middle value; of an even count, the upper of the two middle ones.
inline double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline double Lowest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

inline double Highest(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// Rounds of a measured step, each against its baseline taken right beside it. The ratio is the
// median of the rounds' own ratios: this machine's cores are not all equally fast, and which
// ones are slow changes from minute to minute, so that the best round of one side and the best
// of the other could come from cores of different speed.
class Paired {
  public:
    void Add(double measured, double baseline) {
        measured_ = std::min(measured_, measured);
        baseline_ = std::min(baseline_, baseline);
        ratios_.push_back(measured / baseline);
    }
    double BestMeasured() const { return measured_; }
    double BestBaseline() const { return baseline_; }
    double Ratio() const { return Median(ratios_); }
    double LowestRatio() const { return Lowest(ratios_); }
    double HighestRatio() const { return Highest(ratios_); }
    int Rounds() const { return static_cast<int>(ratios_.size()); }

  private:
    double measured_ = 1e300, baseline_ = 1e300;
    std::vector<double> ratios_;
};

// Rounds of measured against baseline, each round's pair back to back, the one taken first
// changing from round to round so that neither side always finds the caches warm. Each step
// returns its seconds.
template <typename Measured, typename Baseline>
Paired RunPaired(int rounds, Measured&& measured, Baseline&& baseline) {
    Paired p;
    for (int round = 0; round < rounds; ++round) {
        double m = 0, b = 0;
        if (round % 2 == 0) {
            m = measured();
            b = baseline();
        } else {
            b = baseline();
            m = measured();
        }
        p.Add(m, b);
    }
    return p;
}

// "ratio R (median of N rounds, lowest L, highest H" -- the caller closes it with its target.
inline void PrintRatio(const Paired& p) {
    std::printf("ratio %.2f (median of %d rounds, lowest %.2f, highest %.2f", p.Ratio(), p.Rounds(),
                p.LowestRatio(), p.HighestRatio());
}

}  // namespace bench

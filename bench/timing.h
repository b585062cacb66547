// Wall-clock timing and rounds set against their baselines, shared by the benchmark drivers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    double LowestRatio() const { return *std::min_element(ratios_.begin(), ratios_.end()); }
    double HighestRatio() const { return *std::max_element(ratios_.begin(), ratios_.end()); }
    int Rounds() const { return static_cast<int>(ratios_.size()); }

  private:
    double measured_ = 1e300, baseline_ = 1e300;
    std::vector<double> ratios_;
};

}  // namespace bench

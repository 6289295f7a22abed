// Times two pieces of work against each other in one run: short rounds of
// each, alternated, so that a load that comes and goes on the machine falls
// on both alike. The answer is the median of the rounds, and the ratio is the
// median of the rounds' own ratios.
#pragma once

#include <SupportDefs.h>

#include <algorithm>
#include <chrono>
#include <vector>

struct PairResult {
    double first; // per call, in the unit the caller prints
    double second;
    double ratio; // first / second
};

namespace BPrivate {

double Median(std::vector<double> values);

template <typename Work> double TimeRound(Work& work, int32 calls) {
    auto start = std::chrono::steady_clock::now();
    for (int32 i = 0; i < calls; i++)
        work();
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

} // namespace BPrivate

// Nanoseconds per call of first and of second, `calls` calls a round. Work
// that takes seconds a call may go without the first round that only warms
// caches and allocator pools.
template <typename First, typename Second>
PairResult RunPair(First&& first, Second&& second, int32 calls, int32 rounds = 31,
                   bool warmUp = true) {
    if (warmUp) {
        BPrivate::TimeRound(first, calls);
        BPrivate::TimeRound(second, calls);
    }
    std::vector<double> firsts, seconds, ratios;
    for (int32 round = 0; round < rounds; round++) {
        double a = BPrivate::TimeRound(first, calls);
        double b = BPrivate::TimeRound(second, calls);
        firsts.push_back(a);
        seconds.push_back(b);
        ratios.push_back(a / b);
    }
    return PairResult{BPrivate::Median(firsts), BPrivate::Median(seconds),
                      BPrivate::Median(ratios)};
}

// The same for work that measures itself: first and second answer what one
// call cost (such as a child's CPU time), in the unit the caller prints.
template <typename First, typename Second>
PairResult RunMeasuredPair(First&& first, Second&& second, int32 rounds) {
    std::vector<double> firsts, seconds, ratios;
    for (int32 round = 0; round < rounds; round++) {
        double a = first();
        double b = second();
        firsts.push_back(a);
        seconds.push_back(b);
        ratios.push_back(a / b);
    }
    return PairResult{BPrivate::Median(firsts), BPrivate::Median(seconds),
                      BPrivate::Median(ratios)};
}

// Prints one row: "ROW<tab>what<tab>first<tab>second<tab>ratio<tab>target",
// the form scripts/bench-table reads. The unit names the figures (such as
// "ns" or "KiB"); target is the largest ratio that meets the goal.
void PrintPair(const char* row, const char* what, const PairResult& result, const char* unit,
               double target);

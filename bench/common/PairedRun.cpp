#include "PairedRun.h"

#include <cstdio>

double BPrivate::Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void PrintPair(const char* row, const char* what, const PairResult& result, const char* unit,
               double target) {
    std::printf("%s\t%s\t%.4g %s\t%.4g %s\t%.2fx\t<= %gx\t%s\n", row, what, result.first, unit,
                result.second, unit, result.ratio, target,
                result.ratio <= target ? "met" : "not met");
    std::fflush(stdout);
}

#include "PairedRun.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A figure with its unit; nanoseconds move up to µs, ms or s as they grow.
std::string Figure(double value, const char* unit) {
    const char* shown = unit;
    if (std::strcmp(unit, "ns") == 0 && value >= 1e9) {
        value /= 1e9;
        shown = "s";
    } else if (std::strcmp(unit, "ns") == 0 && value >= 1e6) {
        value /= 1e6;
        shown = "ms";
    } else if (std::strcmp(unit, "ns") == 0 && value >= 1e4) {
        value /= 1e3;
        shown = "µs";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.4g %s", value, shown);
    return text;
}

} // namespace

double BPrivate::Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void PrintPair(const char* row, const char* what, const PairResult& result, const char* unit,
               double target) {
    std::printf("%s\t%s\t%s\t%s\t%.2fx\t<= %gx\t%s\n", row, what,
                Figure(result.first, unit).c_str(), Figure(result.second, unit).c_str(),
                result.ratio, target, result.ratio <= target ? "met" : "not met");
    std::fflush(stdout);
}

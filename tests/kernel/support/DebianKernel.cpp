#include "DebianKernel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether a comes before b, runs of digits compared as numbers.
bool NumbersFirst(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t endA = a.find_first_not_of("0123456789", i);
            size_t endB = b.find_first_not_of("0123456789", j);
            unsigned long long x = std::stoull(a.substr(i, endA - i));
            unsigned long long y = std::stoull(b.substr(j, endB - j));
            if (x != y)
                return x < y;
            i = endA == std::string::npos ? a.size() : endA;
            j = endB == std::string::npos ? b.size() : endB;
        } else if (a[i] != b[j]) {
            return a[i] < b[j];
        } else {
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

} // namespace

DebianKernel FindDebianKernel() {
    std::vector<std::string> releases;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/boot", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("vmlinuz-", 0) == 0 &&
            fs::exists("/lib/modules/" + name.substr(8) + "/modules.dep"))
            releases.push_back(name.substr(8));
    }
    if (releases.empty())
        throw std::runtime_error("no kernel in /boot with its modules in /lib/modules: "
                                 "scripts/setup installs linux-image-amd64");
    // Debian's releases compare by their numbers: 6.1.0-10 after 6.1.0-9.
    std::sort(releases.begin(), releases.end(), NumbersFirst);
    DebianKernel kernel;
    kernel.release = releases.back();
    kernel.image = "/boot/vmlinuz-" + kernel.release;
    kernel.modules = "/lib/modules/" + kernel.release;
    if (fs::exists("/boot/initrd.img-" + kernel.release))
        kernel.initrd = "/boot/initrd.img-" + kernel.release;
    return kernel;
}

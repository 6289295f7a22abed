// A fresh folder under /tmp for one test, removed with all it holds when the
// test ends.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TemporaryFolder {
public:
    // The folder is /tmp/velnor-NAME.XXXXXX, resolved through links so that
    // paths the platform reports back compare equal. Throws when none can be
    // made, which fails the test in its set-up.
    explicit TemporaryFolder(const std::string& name) {
        std::string pattern = "/tmp/velnor-" + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        fPath = std::filesystem::canonical(pattern).string();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return fPath; }
    std::string Path(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
};

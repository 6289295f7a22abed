// Files of a benchmark's own, and the CPU time of the children it ran.
#pragma once

#include <string>
#include <sys/resource.h>

// A new folder under /tmp, removed with all it holds when it goes.
class TemporaryFolder {
public:
    // The folder's name starts with prefix. Throws when it cannot be made.
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();

    std::string Path(const std::string& leaf) const { return fPath + "/" + leaf; }
    const std::string& Path() const { return fPath; }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::string fPath;
};

// Writes bytes as the whole file at path; throws when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);

// The user and system CPU time usage counts, in nanoseconds.
double CpuNanoseconds(const rusage& usage);

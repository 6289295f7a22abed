// One run of a program to its end, for tests of the programs a user runs:
// what it was given on standard input, its exit status and what it wrote.
#pragma once

#include "../input_server/ChildProcess.h"

#include <cstdlib>
#include <string>
#include <vector>

struct ProgramRun {
    int status;
    std::string output;
    std::string errors;
};

inline ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = "") {
    ChildProcess child(argv);
    child.Write(input);
    int status = child.Finish();
    return ProgramRun{status, child.Output(), child.Errors()};
}

// A program of the build under test, by its name in the build's bin folder.
inline std::string BuiltProgram(const std::string& name) {
    return std::string(std::getenv("VELNOR_BUILD_DIR")) + "/bin/" + name;
}

// A private desktop for launch tests: HOME and every XDG folder in a
// temporary folder, no display (so nothing opens on a real desktop), and a
// document type, *.vtest, whose preferred application is the argv-recorder.
// Every launch writes its record to a file the test names beforehand.
#pragma once

#include "../platform/app/ArgvRecord.h"
#include "TemporaryFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class PrivateDesktop {
public:
    static constexpr char kDocumentType[] = "application/x-velnor-test";

    // The associations go into configFolder when one is given (a test's own
    // settings folder), else into a folder of the desktop's.
    explicit PrivateDesktop(std::string configFolder = {}) {
        if (configFolder.empty())
            configFolder = Path("config");
        for (const char* folder : {"/home", "/data/mime", "/data/applications"})
            std::filesystem::create_directories(fTemporary.Path() + folder);
        std::filesystem::create_directories(configFolder);
        setenv("HOME", Path("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", Path("no-config").c_str(), 1);
        setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
        setenv("XDG_DATA_DIRS", Path("no-data").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        Write("data/mime/globs2", std::string("50:") + kDocumentType + ":*.vtest\n");
        std::ofstream(configFolder + "/mimeapps.list") << "[Default Applications]\n"
                                                       << kDocumentType << "=recorder.desktop;\n";
        Write("data/applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" +
                  ArgvRecord::RecorderPath() + "\" --open %f\n");
    }

    std::string Path(const std::string& leaf) const { return fTemporary.Path(leaf); }

    void Write(const std::string& leaf, const std::string& text) const {
        std::ofstream(Path(leaf)) << text;
    }

    // Names the file the next launched recorder writes (in this process's
    // environment, which child processes started afterwards inherit).
    std::string NextRecord() {
        const std::string record = Path("record" + std::to_string(fRecords++));
        setenv("VELNOR_ARGV_RECORD", record.c_str(), 1);
        return record;
    }

    // The arguments a recorder received after its argv[0], or nothing when
    // none wrote the record before the deadline.
    static std::optional<std::vector<std::string>>
    Received(const std::string& record,
             std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        auto args = ArgvRecord::WaitFor(record, deadline);
        if (args && !args->empty())
            args->erase(args->begin());
        return args;
    }

private:
    TemporaryFolder fTemporary{"desktop"};
    int fRecords = 0;
};

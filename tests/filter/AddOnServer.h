// The real input_server with the built add-on, for end-to-end tests. The
// test program defines INPUT_SERVER and VELNOR_CATCHER as the built paths.
#pragma once

#include "ChildProcess.h"
#include "MapSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Starts input_server with the add-on and waits until the add-on has loaded
// its settings. Its event script is what the test writes to it; options
// follow the add-on on its command line.
inline std::unique_ptr<ChildProcess>
StartAddOnServer(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{INPUT_SERVER, "--filter", VELNOR_CATCHER};
    argv.insert(argv.end(), options.begin(), options.end());
    auto server = std::make_unique<ChildProcess>(argv);
    std::string error;
    EXPECT_TRUE(SyncWithMap(&error)) << error << server->Errors();
    return server;
}

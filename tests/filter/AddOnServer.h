// The real input_server with the built add-on, for end-to-end tests. The
// test program defines INPUT_SERVER and VELNOR_CATCHER as the built paths.
#pragma once

#include "ChildProcess.h"
#include "MapSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Starts input_server with the add-on and waits until the add-on has loaded
// its settings. Its event script is what the test writes to it.
inline std::unique_ptr<ChildProcess> StartAddOnServer() {
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{INPUT_SERVER, "--filter", VELNOR_CATCHER});
    std::string error;
    EXPECT_TRUE(SyncWithMap(&error)) << error << server->Errors();
    return server;
}

// What the input server leaves behind in its process once it is destroyed.
#include "InputServer.h"
#include "OutputLines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(InputServerLifetimeDeathTest, StopSignalsAfterTheServerIsGoneActAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                OutputLines output(STDOUT_FILENO);
                InputServer server(BRect(0, 0, 99, 99), {&output});
            }
            // The server's wake-up descriptor number is free again; a pipe
            // takes it, and a stray wake-up would land in it.
            int ends[2];
            if (pipe2(ends, O_NONBLOCK) != 0)
                std::_Exit(3);
            raise(SIGTERM);
            char stray;
            std::_Exit(read(ends[0], &stray, 1) > 0 ? 2 : 0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace

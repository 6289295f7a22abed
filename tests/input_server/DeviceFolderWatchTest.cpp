// The watch of the device folder, read as the input server reads it: only
// when it has news.
#include "DeviceFolderWatch.h"

#include "../support/InotifyFlood.h"
#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// While the server is busy elsewhere, more changes come than the kernel
// keeps for it; a device plugged in among those it dropped must still be
// reported.
TEST(DeviceFolderWatchTest, ANodeMadeWhileNewsWasDroppedIsReportedToo) {
    const long limit = InotifyQueueLimit();
    if (limit == 0)
        GTEST_SKIP() << "the kernel keeps too many notices to overflow here";
    TemporaryFolder folder("watch");
    int error = 0;
    std::unique_ptr<DeviceFolderWatch> watch = DeviceFolderWatch::Create(folder.Path(), &error);
    ASSERT_TRUE(watch) << error;

    ASSERT_TRUE(FloodFolder(folder.Path(), limit));
    std::ofstream(folder.Path("event7")) << "";
    EXPECT_EQ(watch->Changed(), std::vector<std::string>{folder.Path("event7")});
    EXPECT_TRUE(watch->Changed().empty()) << "only news once";
}

} // namespace

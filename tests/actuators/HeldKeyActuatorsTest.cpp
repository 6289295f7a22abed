// *Key and *TapHold on their own, as the command port runs them and as an
// archive rebuilds them: the hotkey map's part (held keys, time) is in
// tests/filter/HeldKeysTest.cpp.
#include "ActuatorHarness.h"

#include <KeyInfos.h>

#include <AppDefs.h>

#include <gtest/gtest.h>

namespace {

class HeldKeyActuatorsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterCommandActuators();
        InitKeyIndices();
    }
};

// The codes and keys of what a run appended.
std::vector<std::pair<uint32, int32>> Keys(const ActuatorRun& run) {
    std::vector<std::pair<uint32, int32>> keys;
    for (const BMessage& event : run.appended) {
        int32 key = -1;
        event.FindInt32("key", &key);
        keys.emplace_back(event.what, key);
    }
    return keys;
}

// A command from the port sees one key-down without a key: nothing would
// ever release what it pressed, so it taps.
TEST_F(HeldKeyActuatorsTest, ACommandFromThePortTapsItsKey) {
    BMessage pointer(B_KEY_DOWN);
    pointer.AddInt64("when", 100);
    const std::pair<uint32, int32> escDown{B_KEY_DOWN, 0x01};
    const std::pair<uint32, int32> escUp{B_KEY_UP, 0x01};
    for (const char* text : {"*Key Esc", "*TapHold \"*Key Esc\" LeftControl"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(text));
        const ActuatorRun run = Feed(*actuator, {pointer}, BMessage());
        EXPECT_EQ(run.results, std::vector<filter_result>{B_SKIP_MESSAGE});
        EXPECT_EQ(Keys(run), (std::vector<std::pair<uint32, int32>>{escDown, escUp}));
    }
}

TEST_F(HeldKeyActuatorsTest, ArchivesRebuildCommandsThatActTheSame) {
    const std::vector<BMessage> events = {KeyEvent(B_KEY_DOWN, 1000), KeyEvent(B_KEY_DOWN, 2000),
                                          KeyEvent(B_KEY_UP, 3000)};
    for (const char* text : {"*Key Esc", "*Key a control-shift", "*Key LeftControl none",
                             "*TapHold \"*Key Esc\" LeftControl", "*TapHold *Beep 0x5c 1"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<CommandActuator> made(CreateCommandActuator(text));
        std::unique_ptr<CommandActuator> rebuilt = Rebuilt(*made);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(ArchiveOf(*rebuilt), ArchiveOf(*made));
        EXPECT_EQ(Feed(*rebuilt, events, BMessage()), Feed(*made, events, BMessage()));
    }
}

} // namespace

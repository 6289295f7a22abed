// What decides which devices a grab takes, and what it says of a device
// that has more than the virtual device was made with.
#include "DeviceCapabilities.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceCapabilities, OnlyDevicesThatPointAtAbsolutePlacesStayWithTheDesktop) {
    const struct {
        const char* name;
        std::vector<unsigned> keys;
        std::vector<unsigned> absolute;
        bool points;
    } cases[] = {
        {"keyboard with a volume dial", {KEY_A, KEY_VOLUMEUP}, {ABS_VOLUME}, false},
        {"mouse with side buttons", {BTN_LEFT, BTN_SIDE, BTN_EXTRA}, {}, false},
        {"touchpad", {BTN_LEFT, BTN_TOUCH, BTN_TOOL_FINGER}, {ABS_X, ABS_Y, ABS_MT_SLOT}, true},
        {"touchscreen without buttons", {}, {ABS_MT_POSITION_X, ABS_MT_POSITION_Y}, true},
        {"tablet pen", {BTN_TOOL_PEN, BTN_STYLUS}, {ABS_PRESSURE}, true},
        {"gamepad", {BTN_SOUTH, BTN_TRIGGER_HAPPY1}, {}, true},
    };
    for (const auto& test : cases) {
        DeviceCapabilities capabilities;
        for (unsigned key : test.keys)
            capabilities.keys.set(key);
        for (unsigned axis : test.absolute)
            capabilities.absolute.set(axis);
        EXPECT_EQ(capabilities.PointsAbsolutely(), test.points) << test.name;
        capabilities.RemoveAbsolutePointing();
        EXPECT_FALSE(capabilities.PointsAbsolutely()) << test.name;
    }
}

TEST(DeviceCapabilities, TheUnionCoversEachAndNamesWhatOthersLack) {
    DeviceCapabilities keyboard;
    keyboard.keys.set(KEY_A);
    keyboard.repeatDelay = 250;
    keyboard.repeatPeriod = 33;
    DeviceCapabilities lid;
    lid.switches.set(SW_LID);
    DeviceCapabilities dial;
    dial.absolute.set(ABS_VOLUME);
    dial.absoluteInfo[ABS_VOLUME].maximum = 100;
    dial.repeatDelay = 500;

    DeviceCapabilities declared;
    declared.Add(keyboard);
    declared.Add(dial);
    EXPECT_TRUE(declared.Covers(keyboard));
    EXPECT_TRUE(declared.Covers(dial));
    EXPECT_EQ(declared.absoluteInfo[ABS_VOLUME].maximum, 100);
    // The first repeat settings stay.
    EXPECT_EQ(declared.repeatDelay, 250);
    EXPECT_EQ(declared.repeatPeriod, 33);
    EXPECT_FALSE(declared.Covers(lid));
    EXPECT_EQ(declared.Missing(lid), "switches 0");

    DeviceCapabilities many;
    many.keys.set(KEY_A);
    for (unsigned key = KEY_F13; key <= KEY_F24; ++key)
        many.keys.set(key);
    many.relative.set(REL_DIAL);
    EXPECT_EQ(declared.Missing(many),
              "keys 183 184 185 186 187 188 189 190 and 4 more, relative axes 7");
    EXPECT_EQ(declared.Missing(keyboard), "");
}

} // namespace

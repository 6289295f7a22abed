// The lock LEDs on a real X desktop with the keyboard taken: caps lock
// pressed on the taken keyboard reaches X through the virtual device, and
// the keyboard's LED follows X's caps lock on and off. (X lights it through
// the keyboard's own event node too, which the grab does not stop; the
// console cannot, and there the input server does: the kernel rig's
// KernelPassThrough case.)
#include "DesktopSession.h"

using DesktopLedTest = DesktopTest;

namespace {

// The brightness of the machine keyboard's caps lock LED, in the guest.
constexpr char kCapsLockLed[] = "for event in /sys/class/input/event*; do "
                                "  grep -qx 'AT Translated Set 2 keyboard' $event/device/name && "
                                "  input=$(basename $(readlink -f $event/device)); done; "
                                "cat /sys/class/leds/$input::capslock/brightness";

} // namespace

TEST_F(DesktopLedTest, TheTakenKeyboardsCapsLockLedFollowsXs) {
    GuestRun last;
    ASSERT_TRUE(WaitAsUser("systemctl --user is-active -q velnor-input-server", kWait, &last))
        << Describe(last);
    ASSERT_EQ(AsUser(kCapsLockLed).output, "0\n") << Describe(AsUser(kCapsLockLed));
    // On, then off again, as the session was.
    for (const char* lit : {"1", "0"}) {
        Keyboard().PressChord({"caps_lock"});
        EXPECT_TRUE(
            WaitAsUser(std::string("test \"$(") + kCapsLockLed + ")\" = " + lit, kWait, &last))
            << Describe(last) << AsUser("journalctl --user -b -u velnor-input-server").output;
    }
}

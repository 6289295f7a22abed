// Typing into an X application on the booted Debian, through the installed
// input server's virtual device and Xorg's libinput: the layout the X
// server has is the one typed with, and a character no key of it types
// arrives through a spare keycode, the server's mapping as it was after.
#include "../../filter/LayoutTexts.h"
#include "DesktopSession.h"

#include <string>

namespace {

// The input server reads the layout when it starts. Its keystrokes come as
// fast as it writes them: each text is far longer than the kernel buffers
// for a reader of the device, on an emulated machine whose X server is slow
// to read, so every character arrives only if the server waits for X to
// catch up.
class DesktopTypingTest : public DesktopTest {
protected:
    static constexpr char kDropIn[] = "~/.config/systemd/user/velnor-input-server.service.d";

    // Keystrokes a few milliseconds apart, as docs/typing.md advises where
    // applications are slow to follow a changed keyboard mapping (the
    // emulated machine's are).
    void PauseBetweenKeystrokes() {
        GuestRun paced = AsUser(std::string("mkdir -p ") + kDropIn +
                                " && printf '[Service]\\nEnvironment=\"VELNOR_OPTIONS="
                                "--synthesized-pause 5\"\\n' > " +
                                kDropIn + "/typing.conf && systemctl --user daemon-reload");
        ASSERT_EQ(paced.status, 0) << Describe(paced);
    }

    void TearDown() override {
        AsUser(std::string("rm -rf ") + kDropIn + " && systemctl --user daemon-reload");
        UseLayout("us", "");
    }

    // The server's layout, then the input server started again to read it.
    // Xorg gives a keyboard plugged in later (the new virtual device) the
    // layout of its configuration, so the layout is set once more after,
    // as a desktop does for each new keyboard.
    void UseLayout(const std::string& layout, const std::string& variant) {
        const std::string set = "setxkbmap " + layout + (variant.empty() ? "" : " " + variant);
        GuestRun restarted = AsUser(set + " && systemctl --user restart velnor-input-server");
        ASSERT_EQ(restarted.status, 0) << Describe(restarted);
        // X has the device whose node the kernel gave the new virtual
        // device.
        GuestRun last;
        ASSERT_TRUE(WaitAsUser(kXHasTheVirtualDevice, kWait, &last))
            << Describe(last) << InputServerJournal();
        GuestRun again = AsUser(set);
        ASSERT_EQ(again.status, 0) << Describe(again);
    }

    // Binds control+F1 to typing text, presses it and answers what the
    // focused window received.
    std::string Typed(const std::string& text) {
        UserBindings bindings("F1 control = " + InsertStringCommand(text) + "\n");
        TextWindow window;
        GuestRun last;
        EXPECT_TRUE(PressUntil({"ctrl", "f1"}, "test -s " + window.TextFile(), &last))
            << Describe(last) << InputServerJournal();
        return window.WaitForText(text.size());
    }

    // What the focused window receives of a key of the machine's keyboard,
    // LENGTH bytes.
    static std::string KeyTyped(const std::string& key, size_t length) {
        TextWindow window;
        Keyboard().PressChord({key});
        return window.WaitForText(length);
    }
};

// One case a layout, each within its own time.
class DesktopTypingLayoutTest : public DesktopTypingTest,
                                public testing::WithParamInterface<LayoutText> {};

TEST_P(DesktopTypingLayoutTest, TheServersLayoutTypesItsOwnCharactersExactly) {
    UseLayout(GetParam().layout, GetParam().variant);
    EXPECT_EQ(Typed(GetParam().text), GetParam().text) << InputServerJournal();
}

// The Dvorak row is the key map's alone (VelnorCatcherGrabTest).
INSTANTIATE_TEST_SUITE_P(Layouts, DesktopTypingLayoutTest,
                         testing::Values(kLayoutTexts[0], kLayoutTexts[1], kLayoutTexts[2],
                                         kLayoutTexts[3]),
                         [](const testing::TestParamInfo<LayoutText>& param) {
                             return std::string(param.param.layout);
                         });

TEST_F(DesktopTypingTest, CharactersNoKeyTypesArriveAndTheMappingIsAsItWas) {
    PauseBetweenKeystrokes();
    UseLayout("us", "");
    const std::string mapping = "xkbcomp -xkb \"$DISPLAY\" - 2>/dev/null";
    GuestRun before = AsUser(mapping);
    ASSERT_EQ(before.status, 0) << Describe(before);
    EXPECT_EQ(Typed("\u00e9\u20ac\U0001f44d"), "\u00e9\u20ac\U0001f44d") << InputServerJournal();
    const std::string mixed = MixedBeyondLayoutText();
    EXPECT_EQ(Typed(mixed), mixed) << InputServerJournal();
    GuestRun after = AsUser(mapping);
    EXPECT_EQ(after.output, before.output);
}

} // namespace

// The locks are the user's, not the text's: with caps lock on, or a second
// layout locked, a text is typed as it is all the same, and the lock is as
// it was after.
TEST_F(DesktopTypingTest, TextIsTypedAsItIsWithCapsLockOn) {
    UseLayout("us", "");
    Keyboard().PressChord({"caps_lock"});
    EXPECT_EQ(Typed("Hi there"), "Hi there") << InputServerJournal();
    EXPECT_EQ(KeyTyped("a", 1), "A") << "caps lock did not stay on";
    Keyboard().PressChord({"caps_lock"});
}

TEST_F(DesktopTypingTest, TextIsTypedAsItIsWithASecondLayoutLocked) {
    UseLayout("us,ru", "");
    GuestRun toggle = AsUser("setxkbmap -option grp:caps_toggle");
    ASSERT_EQ(toggle.status, 0) << Describe(toggle);
    Keyboard().PressChord({"caps_lock"});
    ASSERT_EQ(KeyTyped("a", 2), "\u0444") << "the second layout is not locked";
    EXPECT_EQ(Typed("Hi there"), "Hi there") << InputServerJournal();
    EXPECT_EQ(KeyTyped("a", 2), "\u0444") << "the second layout is not locked again";
    Keyboard().PressChord({"caps_lock"});
    AsUser("setxkbmap -option");
}

// Typing on the real kernel: what the virtual device gives the desktop for
// a binding that types characters, with no desktop there to ask for the
// ones the layout has no key for.
#include "GrabbingServer.h"
#include "HostLink.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// On a US layout é and 👍 have no key and nothing else to go by: they are
// left out, with no key in their place, and the alert names each once. On
// a French layout é has a key of its own.
TEST(KernelTyping, ACharacterNoKeyTypesIsLeftOutAndToldOrTypedByItsKey) {
    char home[] = "/tmp/velnor-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    unsetenv("DISPLAY");
    ChildProcess settings({VELNOR_SETTINGS, "add", "F5 control = *InsertString A\u00e9\U0001f44d"});
    ASSERT_EQ(settings.Finish(), 0) << settings.Errors();
    EXPECT_NE(settings.Errors().find("warning: no key of the keyboard layout us types"),
              std::string::npos)
        << settings.Errors();
    const struct {
        const char* layout;
        std::vector<std::string> typed; // between control's release and its return
        size_t alerts;
    } rows[] = {
        {"us",
         {"EV_KEY KEY_LEFTSHIFT 1", "EV_KEY KEY_A 1", "EV_KEY KEY_A 0", "EV_KEY KEY_LEFTSHIFT 0"},
         2},
        {"fr",
         {"EV_KEY KEY_LEFTSHIFT 1", "EV_KEY KEY_Q 1", "EV_KEY KEY_Q 0", "EV_KEY KEY_LEFTSHIFT 0",
          "EV_KEY KEY_2 1", "EV_KEY KEY_2 0"},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.layout);
        GrabbingServer server({"--filter", VELNOR_CATCHER, "--json", "--layout", row.layout});
        ASSERT_TRUE(server.WaitUntilTaken());
        HostLink::Key("ctrl", true);
        HostLink::Key("f5", true);
        HostLink::Key("f5", false);
        HostLink::Key("ctrl", false);
        // Control goes up for the typing and for good.
        int controlUps = 0;
        ASSERT_TRUE(server.Virtual().ReadUntil([&](const input_event& record) {
            return record.type == EV_KEY && record.code == KEY_LEFTCTRL && record.value == 0 &&
                   ++controlUps == 2;
        })) << ::testing::PrintToString(server.Virtual().Reports());
        std::vector<std::string> expected = {"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_LEFTCTRL 0"};
        expected.insert(expected.end(), row.typed.begin(), row.typed.end());
        expected.insert(expected.end(), {"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_LEFTCTRL 0"});
        EXPECT_EQ(server.Virtual().Reports(), expected);
        server.Stop();
        EXPECT_EQ(CountOf(server.Process().Output(), "\"Velnor Typing\""), row.alerts)
            << server.Process().Output();
        EXPECT_EQ(CountOf(server.Process().Output(), "(U+1F44D)"), 1u);
    }
    std::filesystem::remove_all(home);
}

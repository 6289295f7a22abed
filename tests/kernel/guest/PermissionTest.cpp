// input_server --grab run by a user who may not read the input devices, or
// may read them but not write /dev/uinput: it says what is missing in the
// words docs/desktop-setup.md quotes, and takes nothing.
#include "GrabbingServer.h"
#include "HostLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 1000;
constexpr gid_t kInputGroup = 1001;

// The line of the desktop page that begins with start, without the " ..."
// that ends its quotation.
std::string QuotedLine(const std::string& start) {
    std::ifstream page(DESKTOP_SETUP_PAGE);
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(start, 0) != 0)
            continue;
        if (line.size() > 4 && line.compare(line.size() - 4, 4, " ...") == 0)
            line.erase(line.size() - 4);
        return line;
    }
    ADD_FAILURE() << DESKTOP_SETUP_PAGE << " quotes no line beginning " << start;
    return start;
}

// A user of the machine, "desk", whom su runs programs as; in the input
// group or not. The event nodes belong to that group, as udev makes them,
// and /dev/uinput is root's alone (0600), as without the udev rule.
class DeskUser {
public:
    explicit DeskUser(bool inInputGroup) {
        std::ofstream("/etc/passwd")
            << "root:x:0:0::/root:/bin/sh\n"
            << "desk:x:" << kUser << ":" << kUser << "::/tmp/desk:/bin/sh\n";
        std::ofstream("/etc/group")
            << "root:x:0:\ninput:x:" << kInputGroup << ":" << (inInputGroup ? "desk" : "") << "\n";
        for (const char* folder : {"/tmp/desk", "/tmp/desk/runtime"}) {
            mkdir(folder, 0700);
            EXPECT_EQ(chown(folder, kUser, kUser), 0);
        }
        for (const auto& entry : std::filesystem::directory_iterator("/dev/input")) {
            if (entry.path().filename().string().rfind("event", 0) != 0)
                continue;
            EXPECT_EQ(chown(entry.path().c_str(), 0, kInputGroup), 0);
            EXPECT_EQ(chmod(entry.path().c_str(), 0660), 0);
        }
        EXPECT_EQ(chmod("/dev/uinput", 0600), 0);
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        fRuntime = runtime != nullptr ? runtime : "";
        setenv("XDG_RUNTIME_DIR", "/tmp/desk/runtime", 1);
    }
    ~DeskUser() { setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1); }

    // input_server with options, run as desk with the environment kept.
    static std::vector<std::string> Command(const std::vector<std::string>& options) {
        // After "--", su takes the user, then sh's $0 and arguments.
        std::vector<std::string> command = {"/bin/su", "-p",   "-c",        "exec \"$0\" \"$@\"",
                                            "--",      "desk", INPUT_SERVER};
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }

private:
    std::string fRuntime;
};

// Nobody holds the machine's keyboard, and its keys reach a reader.
void ExpectTheKeyboardUntaken(const std::string& keyboard) {
    EXPECT_TRUE(Evdev::NoNodeNamed(kVirtualDevice)) << "a virtual device was left behind";
    Evdev::Reader desktop(keyboard);
    EXPECT_TRUE(desktop.Grab()) << "the keyboard was left taken";
    desktop.Ungrab();
    HostLink::Key("c", true);
    HostLink::Key("c", false);
    EXPECT_TRUE(desktop.ReadUntilReport("EV_KEY KEY_C 0"));
}

} // namespace

TEST(KernelPermission, AUserWithoutTheInputGroupIsToldAndNothingIsTaken) {
    std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    DeskUser user(false);
    {
        ChildProcess server(DeskUser::Command({"--grab", "--devices"}));
        EXPECT_EQ(server.Finish(), 1) << server.Errors();
        EXPECT_NE(server.Errors().find("input_server: skipped " + keyboard +
                                       ": no permission to read it"),
                  std::string::npos)
            << server.Errors();
        EXPECT_NE(
            server.Errors().find(QuotedLine("input_server: cannot make the virtual input device:")),
            std::string::npos)
            << server.Errors();
    }
    ExpectTheKeyboardUntaken(keyboard);
    {
        ChildProcess server(DeskUser::Command({"--grab", "--device", keyboard}));
        EXPECT_EQ(server.Finish(), 1) << server.Errors();
        std::string quoted = QuotedLine("input_server: cannot read the input device ");
        quoted.replace(quoted.find("/dev/input/event3"), 17, keyboard);
        EXPECT_NE(server.Errors().find(quoted), std::string::npos) << server.Errors();
    }
    ExpectTheKeyboardUntaken(keyboard);
}

TEST(KernelPermission, AUserWhoMayNotWriteUinputIsToldAndNothingIsTaken) {
    std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    DeskUser user(true);
    ChildProcess server(DeskUser::Command({"--grab", "--devices"}));
    EXPECT_EQ(server.Finish(), 1) << server.Errors();
    EXPECT_NE(server.Errors().find("input_server: reading the input device " + keyboard),
              std::string::npos)
        << server.Errors();
    EXPECT_NE(
        server.Errors().find(QuotedLine("input_server: cannot make the virtual input device:")),
        std::string::npos)
        << server.Errors();
    ExpectTheKeyboardUntaken(keyboard);
}

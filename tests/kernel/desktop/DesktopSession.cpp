#include "DesktopSession.h"

#include "DesktopMachine.h"

#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const DesktopMachine& Desktop() {
    static const DesktopMachine desktop(DESKTOP_RUN_FOLDER);
    return desktop;
}

const char kTextWindow[] = "/usr/local/libexec/velnor-test/text_window";

} // namespace

std::unique_ptr<GuestChannel> DesktopTest::sGuest;
std::unique_ptr<QmpClient> DesktopTest::sMonitor;

void DesktopTest::SetUpTestSuite() {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    sGuest = std::make_unique<GuestChannel>(Desktop().AgentSocket(), deadline);
    sMonitor = std::make_unique<QmpClient>(Desktop().MonitorSocket(), deadline);
}

const char* const DesktopTest::kXHasTheVirtualDevice =
    "(for device in 'Velnor virtual input' 'Velnor virtual pointer'; do "
    "name=$(grep -lx \"$device\" /sys/class/input/event*/device/name | "
    "sort -V | tail -n 1); node=/dev/input/$(basename $(dirname $(dirname $name))); "
    "opened=no; for id in $(xinput list --id-only); do "
    "xinput list-props $id 2>/dev/null | grep -q \"Device Node.*\\\"$node\\\"\" && "
    "opened=yes; done; test $opened = yes || exit 1; done)";

void DesktopTest::SetUp() {
    WaitUntilSettled();
}

void DesktopTest::WaitUntilSettled() {
    // A second grab of the keyboard fails with EBUSY while the input server
    // holds it; one that succeeds is given back at once.
    const char* taken = "for event in /sys/class/input/event*; do "
                        "  grep -qx 'AT Translated Set 2 keyboard' $event/device/name && "
                        "  keyboard=/dev/input/${event##*/}; done; "
                        "perl -e 'open(my $f, \"<\", $ARGV[0]) or exit 2; "
                        "if (ioctl($f, 0x40044590, 1)) { ioctl($f, 0x40044590, 0); exit 1 } "
                        "exit($!{EBUSY} ? 0 : 3)' $keyboard";
    GuestRun last;
    ASSERT_TRUE(WaitAsUser(taken, kWait, &last))
        << "the input server has not taken the keyboard: " << Describe(last)
        << InputServerJournal();
    ASSERT_TRUE(WaitAsUser(kXHasTheVirtualDevice, kWait, &last))
        << "X has not opened the virtual devices: " << Describe(last) << InputServerJournal();
}

void DesktopTest::TearDownTestSuite() {
    sGuest.reset();
    sMonitor.reset();
}

GuestRun DesktopTest::AsUser(const std::string& command, Duration timeout,
                             const std::string& input) {
    return sGuest->Run(DesktopMachine::kUser, command, timeout, input);
}

GuestRun DesktopTest::AsRoot(const std::string& command, Duration timeout,
                             const std::string& input) {
    return sGuest->Run("root", command, timeout, input);
}

bool DesktopTest::WaitAsUser(const std::string& condition, Duration timeout, GuestRun* last) {
    // The loop runs in the guest, so a try costs no round trip; its last
    // try's output is what the shell printed last.
    GuestRun run = AsUser("until " + condition + "; do sleep 0.1; done", timeout);
    if (last != nullptr)
        *last = run;
    return run.status == 0 && !run.timedOut;
}

std::string DesktopTest::InputServerJournal() {
    return AsUser("journalctl --user -b -u velnor-input-server -n 40").output;
}

QmpClient& DesktopTest::Keyboard() {
    return *sMonitor;
}

bool DesktopTest::PressUntil(const std::vector<std::string>& chord, const std::string& condition,
                             GuestRun* last) {
    for (int attempt = 0; attempt < 10; attempt++) {
        Keyboard().PressChord(chord);
        if (WaitAsUser(condition, std::chrono::seconds(2), last))
            return true;
    }
    return false;
}

TextWindow::TextWindow() {
    GuestRun started = DesktopTest::AsUser(
        std::string("folder=$(mktemp -d /tmp/text_window.XXXXXX) || exit 1; ") + kTextWindow +
        " >\"$folder/text\" 2>\"$folder/log\" </dev/null & echo $! > \"$folder/pid\"; echo "
        "$folder");
    if (started.status != 0)
        throw std::runtime_error("cannot start text_window: " + Describe(started));
    fFolder = started.output.substr(0, started.output.find('\n'));
    if (!DesktopTest::WaitAsUser("grep -q focused " + fFolder + "/log")) {
        std::string log = DesktopTest::AsUser("cat " + fFolder + "/log").output;
        Close();
        throw std::runtime_error("text_window did not get the focus: " + log);
    }
}

TextWindow::~TextWindow() {
    Close();
}

void TextWindow::Close() {
    DesktopTest::AsUser("kill $(cat " + fFolder + "/pid); rm -rf " + fFolder);
}

std::string TextWindow::Text() const {
    return DesktopTest::AsUser("cat " + TextFile()).output;
}

std::string TextWindow::WaitForText(size_t length, DesktopTest::Duration timeout) const {
    DesktopTest::WaitAsUser("[ $(wc -c < " + TextFile() + ") -ge " + std::to_string(length) + " ]",
                            timeout);
    return Text();
}

namespace {

GuestRun ApplyBindings(const std::string& text) {
    return DesktopTest::AsUser(
        "file=$(mktemp) && cat > \"$file\" && velnor-settings apply \"$file\"; status=$?; "
        "rm -f \"$file\"; exit $status",
        DesktopTest::kWait, text);
}

} // namespace

UserBindings::UserBindings(const std::string& text) {
    GuestRun applied = ApplyBindings(text);
    if (applied.status != 0)
        throw std::runtime_error("velnor-settings did not apply the bindings: " +
                                 Describe(applied));
}

UserBindings::~UserBindings() {
    ApplyBindings("");
}

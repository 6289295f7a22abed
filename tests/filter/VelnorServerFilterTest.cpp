// The filter entry in this process: what reaches the hotkey map, the drain
// after every event, and the answers the input server gets.
#include "CommandPortClient.h"
#include "MapSync.h"
#include "RecordingActuators.h"
#include "SettingsFiles.h"

#include <CommandActuators.h>
#include <KeyCommandMap.h>
#include <VelnorServerFilter.h>

#include <AppDefs.h>
#include <Messenger.h>
#include <Notices.h>

#include "../platform/app/ArgvRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kQ = 0x27;

class VelnorServerFilterTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        RegisterFilterTestClasses();
        CallLog::Take();
        BPrivate::TakeRecordedNotices();
    }

    void Start(const BMessage* settings) {
        if (settings != nullptr)
            WriteSettingsInPlace(home.Path("velnor_settings"), *settings);
        filter.reset(instantiate_input_filter());
        ASSERT_NE(filter, nullptr);
        Sync();
    }

    static void Sync() {
        std::string error;
        ASSERT_TRUE(SyncWithMap(&error)) << error;
    }

    // Queues a command as a client does: through the mailbox's messenger.
    static void Submit(const BMessage& archive) {
        BMessenger target;
        std::string error;
        ASSERT_TRUE(TakeMailbox(find_port(VELNOR_CATCHER_PORT_NAME), &target, &error)) << error;
        BMessage request(EXECUTE_ACTUATOR);
        request.AddMessage("act", &archive);
        ASSERT_EQ(target.SendMessage(&request), B_OK);
        Sync();
    }

    // Filters one event; answers the verdict and how many events were
    // appended for it.
    std::pair<filter_result, int32> Filter(BMessage event) {
        BList outList;
        filter_result result = filter->Filter(&event, &outList);
        int32 appended = outList.CountItems();
        for (int32 i = 0; i < appended; i++)
            delete static_cast<BMessage*>(outList.ItemAt(i));
        return {result, appended};
    }

    static BMessage Key(uint32 what, int32 key) {
        BMessage event(what);
        event.AddInt32("key", key);
        event.AddInt32("modifiers", 0);
        return event;
    }

    static std::vector<std::string> CalledNames() {
        std::vector<std::string> names;
        for (const RecordedCall& call : CallLog::Take())
            names.push_back(call.name);
        return names;
    }

    TempFolder home;
    std::unique_ptr<BInputServerFilter> filter;
};

using Answer = std::pair<filter_result, int32>;
using Names = std::vector<std::string>;

TEST_F(VelnorServerFilterTest, KeyEventsGetTheMapsVerdictAndEverythingElsePasses) {
    BMessage settings = SettingsWith({HotkeyEntry(kTab, CountingFieldTester::Make(true),
                                                  RecordingCommandActuator::Make("tab"))});
    Start(&settings);
    EXPECT_EQ(filter->InitCheck(), B_OK);

    const uint32 keyCodes[] = {B_KEY_DOWN, B_KEY_UP, B_UNMAPPED_KEY_DOWN, B_UNMAPPED_KEY_UP};
    for (uint32 what : keyCodes) {
        EXPECT_EQ(Filter(Key(what, kTab)), Answer(B_SKIP_MESSAGE, 0));
        EXPECT_EQ(Filter(Key(what, kQ)), Answer(B_DISPATCH_MESSAGE, 0));
    }
    EXPECT_EQ(CalledNames(), Names(4, "tab"));

    // Events of other kinds never reach the table, even with a bound "key".
    const uint32 otherCodes[] = {B_MODIFIERS_CHANGED, B_MOUSE_MOVED, B_MOUSE_DOWN, B_MOUSE_UP,
                                 'TEST'};
    for (uint32 what : otherCodes)
        EXPECT_EQ(Filter(Key(what, kTab)), Answer(B_DISPATCH_MESSAGE, 0));
    EXPECT_TRUE(CalledNames().empty());
}

TEST_F(VelnorServerFilterTest, WithoutASettingsFileTheFilterStaysAndPassesEverything) {
    Start(nullptr);
    EXPECT_EQ(filter->InitCheck(), B_OK);
    EXPECT_EQ(Filter(Key(B_KEY_DOWN, kTab)), Answer(B_DISPATCH_MESSAGE, 0));
}

TEST_F(VelnorServerFilterTest, QueuedCommandsRunAfterEveryKindOfEventWithoutChangingItsAnswer) {
    BMessage settings = SettingsWith({HotkeyEntry(kTab, CountingFieldTester::Make(true),
                                                  RecordingCommandActuator::Make("tab"))});
    Start(&settings);
    BMessage queued = RecordingCommandActuator::Make("queued", B_SKIP_MESSAGE, false, true);

    Submit(queued);
    EXPECT_EQ(Filter(BMessage(B_MODIFIERS_CHANGED)), Answer(B_DISPATCH_MESSAGE, 1));
    EXPECT_EQ(CalledNames(), Names{"queued"});

    Submit(queued);
    EXPECT_EQ(Filter(Key(B_KEY_DOWN, kQ)), Answer(B_DISPATCH_MESSAGE, 1));
    Submit(queued);
    EXPECT_EQ(Filter(Key(B_KEY_DOWN, kTab)), Answer(B_SKIP_MESSAGE, 1));
    EXPECT_EQ(CalledNames(), (Names{"queued", "tab", "queued"}));

    // Before any pointer event, each command asks for one where the pointer
    // starts.
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 3u);

    // A button event is remembered as a movement is: the next command asks
    // for a pointer move to its place, and runs during the next event.
    BMessage press(B_MOUSE_DOWN);
    press.AddPoint("where", BPoint(300.75f, 200.25f));
    EXPECT_EQ(Filter(press), Answer(B_DISPATCH_MESSAGE, 0));
    Submit(queued);
    std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, uint32(B_NOTICE_POINTER_REQUEST));
    int32 x = 0;
    int32 y = 0;
    notices[0].FindInt32("x", &x);
    notices[0].FindInt32("y", &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    BMessage moved(B_MOUSE_MOVED);
    moved.AddPoint("where", BPoint(300, 200));
    EXPECT_EQ(Filter(moved), Answer(B_DISPATCH_MESSAGE, 1));
    EXPECT_EQ(CalledNames(), Names{"queued"});
}

TEST_F(VelnorServerFilterTest, AFilterLoadedAgainIsTheOneClientsReach) {
    BMessage settings = SettingsWith({HotkeyEntry(kTab, CountingFieldTester::Make(true),
                                                  RecordingCommandActuator::Make("tab"))});
    Start(&settings);
    port_id first = find_port(VELNOR_CATCHER_PORT_NAME);
    filter.reset();
    // The old port is closed, so no client takes its stale mailbox.
    EXPECT_LT(write_port_etc(first, 0, "", 0, B_TIMEOUT, 0), B_OK);

    Start(&settings);
    EXPECT_NE(find_port(VELNOR_CATCHER_PORT_NAME), first);
    Submit(RecordingCommandActuator::Make("queued"));
    EXPECT_EQ(Filter(Key(B_KEY_DOWN, kTab)), Answer(B_SKIP_MESSAGE, 0));
    EXPECT_EQ(CalledNames(), (Names{"tab", "queued"}));
}

// The notices reported while it is installed, each with the thread that
// reported it.
class NoticeThreads {
public:
    NoticeThreads() { BPrivate::SetNoticeHook(Report, this); }
    ~NoticeThreads() { BPrivate::SetNoticeHook(nullptr, nullptr); }

    // Waits until count notices have come; false at the deadline.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(fLock);
        return fArrived.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return fNotices.size() >= count; });
    }

    std::vector<std::pair<uint32, std::thread::id>> Notices() {
        std::lock_guard<std::mutex> lock(fLock);
        return fNotices;
    }

private:
    static void Report(const BMessage& notice, void* cookie) {
        auto* self = static_cast<NoticeThreads*>(cookie);
        std::lock_guard<std::mutex> lock(self->fLock);
        self->fNotices.emplace_back(notice.what, std::this_thread::get_id());
        self->fArrived.notify_all();
    }

    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<std::pair<uint32, std::thread::id>> fNotices;
};

TEST_F(VelnorServerFilterTest, LaunchesAndAlertsHappenOffTheInputServersThread) {
    setenv("VELNOR_ARGV_RECORD", home.Path("record").c_str(), 1);
    std::string recorder = ArgvRecord::RecorderPath();
    std::string missing = home.Path("missing");
    char* launchWords[] = {recorder.data(), nullptr};
    char* missingWords[] = {missing.data(), nullptr};
    BMessage settings =
        SettingsWith({HotkeyEntry(kTab, CountingFieldTester::Make(true),
                                  ArchiveOf(LaunchCommandActuator(1, launchWords))),
                      HotkeyEntry(kQ, CountingFieldTester::Make(true),
                                  ArchiveOf(LaunchCommandActuator(1, missingWords)))});
    Start(&settings);

    NoticeThreads notices;
    for (int32 key : {kTab, kQ}) {
        EXPECT_EQ(Filter(Key(B_KEY_DOWN, key)), Answer(B_SKIP_MESSAGE, 0));
        EXPECT_EQ(Filter(Key(B_KEY_UP, key)), Answer(B_SKIP_MESSAGE, 0));
    }
    // The executor runs requests in order: the alert comes last, and no
    // key-up launched anything before it.
    ASSERT_TRUE(notices.WaitFor(2));
    const auto reported = notices.Notices();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, uint32(B_NOTICE_LAUNCH));
    EXPECT_EQ(reported[1].first, uint32(B_NOTICE_ALERT));
    for (const auto& [what, thread] : reported)
        EXPECT_NE(thread, std::this_thread::get_id()) << what;
}

} // namespace

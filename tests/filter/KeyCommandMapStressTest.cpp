// The map under load from all sides at once: the settings file rewritten and
// reloaded in a loop, commands submitted from another thread, and key and
// pointer events with a drain after each on the test's thread. Run under the
// thread sanitizer this shows the locking; everywhere it shows that no
// queued command is lost or run twice.
#include "MapFixture.h"

#include <BitFieldTesters.h>

#include <atomic>
#include <thread>

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kQ = 0x27;
constexpr int kSubmitted = 400;

using KeyCommandMapStressTest = MapFixture;

TEST_F(KeyCommandMapStressTest, ReloadsKeyEventsAndQueuedCommandsTogether) {
    BMessage always = ArchiveOf(ConstantFieldTester(true));
    BMessage tabOnly = SettingsWith(
        {HotkeyEntry(kTab, always, RecordingCommandActuator::Make("hotkey", B_SKIP_MESSAGE))});
    BMessage tabAndQ =
        SettingsWith({HotkeyEntry(kTab, always, RecordingCommandActuator::Make("hotkey")),
                      HotkeyEntry(kQ, always, RecordingCommandActuator::Make("q"))});
    Start(&tabOnly);

    std::atomic<bool> stop{false};
    std::thread reloader([&] {
        BMessenger target(map, nullptr);
        for (int round = 0; !stop; round++) {
            // Rewritten in place, so the map may also read a half-written
            // file; that reload fails and keeps the table.
            WriteSettingsInPlace(settingsPath, round % 2 == 0 ? tabAndQ : tabOnly);
            BMessage notice(B_NODE_MONITOR);
            target.SendMessage(&notice);
        }
    });
    std::thread submitter([&] {
        BMessenger target(map, nullptr);
        // It also moves the remembered pointer, outside the map's lock,
        // while the map reads it for the next submitted command.
        BMessage archive =
            RecordingCommandActuator::Make("queued", B_DISPATCH_MESSAGE, false, true);
        archive.AddPoint("moveTo", BPoint(3.5f, 4.5f));
        BMessage request(EXECUTE_ACTUATOR);
        request.AddMessage("act", &archive);
        for (int i = 0; i < kSubmitted; i++)
            target.SendMessage(&request);
    });

    int ran = 0;
    int hotkeyRuns = 0;
    int32 appended = 0;
    BMessage moved(B_MOUSE_MOVED);
    moved.AddPoint("where", BPoint(12.5f, 7.5f));
    for (bigtime_t deadline = system_time() + 60000000;
         ran < kSubmitted && system_time() < deadline;) {
        EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
        Press(kQ, 0, B_KEY_UP);
        map->MouseMoved(&moved);
        BList outList;
        map->DrainInjectedEvents(&moved, &outList, executorMessenger);
        appended += outList.CountItems();
        for (int32 i = 0; i < outList.CountItems(); i++)
            delete static_cast<BMessage*>(outList.ItemAt(i));
        for (const RecordedCall& call : CallLog::Take()) {
            ran += call.name == "queued" ? 1 : 0;
            hotkeyRuns += call.name == "hotkey" ? 1 : 0;
        }
    }
    submitter.join();
    stop = true;
    reloader.join();

    // Nothing may still be waiting or come later.
    SyncWithMap();
    BList outList;
    map->DrainInjectedEvents(&moved, &outList, executorMessenger);
    EXPECT_EQ(outList.CountItems(), 0);
    for (const RecordedCall& call : CallLog::Take())
        ran += call.name == "queued" ? 1 : 0;

    EXPECT_EQ(ran, kSubmitted);
    EXPECT_EQ(appended, kSubmitted);
    EXPECT_GT(hotkeyRuns, 0);
}

} // namespace

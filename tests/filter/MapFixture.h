// A hotkey map and an executor, both running, over a settings file in a
// temporary folder; the test's own thread plays the input server's.
#pragma once

#include "RecordingActuators.h"
#include "SettingsFiles.h"

#include <CommandExecutor.h>
#include <KeyCommandMap.h>

#include <AppDefs.h>
#include <Messenger.h>
#include <Notices.h>

#include <gtest/gtest.h>

class MapFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFilterTestClasses(); }

    void SetUp() override {
        CallLog::Take();
        CountingFieldTester::TakeAskedCount();
        BPrivate::TakeRecordedNotices();
    }

    void TearDown() override {
        if (map != nullptr && map->Lock())
            map->Quit();
        if (executor != nullptr && executor->Lock())
            executor->Quit();
    }

    // Writes the settings (unless NULL), starts both loopers and waits for
    // the first load.
    void Start(const BMessage* settings) {
        if (settings != nullptr)
            WriteSettingsInPlace(settingsPath, *settings);
        map = new KeyCommandMap(settingsPath.c_str());
        executor = new CommandExecutor();
        executorMessenger = BMessenger(executor, nullptr);
        map->Run();
        executor->Run();
        SyncWithMap();
    }

    // Returns once the map has handled everything sent to it before: takes
    // the mailbox out of the command port, asks the map through its
    // messenger for a new one, and waits for it.
    void SyncWithMap() {
        port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
        ASSERT_GE(port, 0);
        char buffer[2048];
        int32 code;
        ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 5000000);
        ASSERT_GT(size, 0);
        BMessage mailbox;
        ASSERT_EQ(mailbox.Unflatten(buffer, size), B_OK);
        BMessenger target;
        ASSERT_EQ(mailbox.FindMessenger("target", &target), B_OK);
        ASSERT_EQ(target.SendMessage(REPLENISH_PORT), B_OK);
        ASSERT_GT(port_buffer_size_etc(port, B_TIMEOUT, 5000000), 0);
    }

    // Rewrites the file in place and delivers the node monitor's notice.
    void Reload(const BMessage& settings) {
        WriteSettingsInPlace(settingsPath, settings);
        NotifyChanged();
    }

    void NotifyChanged() {
        BMessage notice(B_NODE_MONITOR);
        ASSERT_EQ(BMessenger(map, nullptr).SendMessage(&notice), B_OK);
        SyncWithMap();
    }

    // Sends the map a request, as a client does.
    void Submit(const BMessage& request) {
        ASSERT_EQ(BMessenger(map, nullptr).SendMessage(&request), B_OK);
    }

    filter_result Press(int32 key, uint32 modifiers = 0, uint32 what = B_KEY_DOWN) {
        BMessage event(what);
        event.AddInt32("key", key);
        event.AddInt32("modifiers", int32(modifiers));
        BList outList;
        filter_result result = map->KeyEvent(&event, &outList, executorMessenger);
        for (int32 i = 0; i < outList.CountItems(); i++)
            delete static_cast<BMessage*>(outList.ItemAt(i));
        return result;
    }

    // The names of the recorded synchronous calls, in order.
    static std::vector<std::string> SyncNames() {
        std::vector<std::string> names;
        for (const RecordedCall& call : CallLog::Take()) {
            if (call.phase == "sync")
                names.push_back(call.name);
        }
        return names;
    }

    TempFolder folder;
    std::string settingsPath = folder.Path("velnor_settings");
    KeyCommandMap* map = nullptr;
    CommandExecutor* executor = nullptr;
    BMessenger executorMessenger;
};

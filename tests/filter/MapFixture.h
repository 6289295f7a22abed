// A hotkey map and an executor, both running, over a settings file in a
// temporary folder; the test's own thread plays the input server's.
#pragma once

#include "MapSync.h"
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

    // Returns once the map has handled everything sent to it before.
    static void SyncWithMap() {
        std::string error;
        ASSERT_TRUE(::SyncWithMap(&error)) << error;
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

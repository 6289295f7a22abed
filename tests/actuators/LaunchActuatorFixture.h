// What the tests of the two launching actuators share: a private desktop,
// actuators made from words or archives, both phases run as the hotkey map
// and the executor run them, and the alerts they showed.
#pragma once

#include <CommandActuators.h>

#include <AppDefs.h>
#include <List.h>
#include <Message.h>
#include <Notices.h>

#include "../support/PrivateDesktop.h"
#include "ActuatorHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct ShownAlert {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    bool operator==(const ShownAlert&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownAlert& alert) {
    return out << "alert \"" << alert.title << "\": \"" << alert.text << "\"";
}

class LaunchActuatorFixture : public ::testing::Test {
protected:
    LaunchActuatorFixture() {
        RegisterCommandActuators();
        BPrivate::TakeRecordedNotices();
    }

    // Builds the actuator from the words as the command text factory does.
    template <class Actuator>
    static std::unique_ptr<Actuator> FromWords(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        return std::make_unique<Actuator>(static_cast<int32>(words.size()), argv.data());
    }

    // Runs the synchronous phase for one event; checks that it swallowed
    // the event and appended nothing, and answers the asynchronous data.
    static void* SynchronousPhase(CommandActuator& actuator, uint32 what) {
        BMessage keyMsg(what);
        keyMsg.AddInt32("key", 0x26);
        keyMsg.AddInt32("modifiers", 0);
        BList outEvents;
        void* asyncData = nullptr;
        BMessage lastMouseMsg;
        EXPECT_EQ(actuator.KeyEvent(&keyMsg, &outEvents, &asyncData, &lastMouseMsg),
                  B_SKIP_MESSAGE);
        EXPECT_EQ(outEvents.CountItems(), 0);
        return asyncData;
    }

    // Both phases of a key-down, the second on an instance rebuilt from the
    // archive, as the executor runs it.
    static void Press(const CommandActuator& actuator) {
        std::unique_ptr<CommandActuator> hotkey = Instantiate(ArchiveOf(actuator));
        ASSERT_NE(hotkey, nullptr);
        void* asyncData = SynchronousPhase(*hotkey, B_KEY_DOWN);
        ASSERT_NE(asyncData, nullptr);
        std::unique_ptr<CommandActuator> executed = Instantiate(ArchiveOf(actuator));
        BMessage keyMsg(B_KEY_DOWN);
        executed->KeyEventAsync(&keyMsg, asyncData);
    }

    // The alerts shown since the last call; launches are dropped.
    static std::vector<ShownAlert> TakeAlerts() {
        std::vector<ShownAlert> alerts;
        for (const BMessage& notice : BPrivate::TakeRecordedNotices()) {
            if (notice.what != B_NOTICE_ALERT)
                continue;
            ShownAlert alert;
            const char* text = nullptr;
            if (notice.FindString("title", &text) == B_OK)
                alert.title = text;
            if (notice.FindString("text", &text) == B_OK)
                alert.text = text;
            for (int32 i = 0; notice.FindString("buttons", i, &text) == B_OK; i++)
                alert.buttons.push_back(text);
            alerts.push_back(alert);
        }
        return alerts;
    }

    PrivateDesktop fDesktop;
};

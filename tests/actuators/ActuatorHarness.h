// What the actuator tests share: an actuator rebuilt from its archive, and a
// record of what an actuator did with a sequence of events, so that two
// instances can be compared.
#pragma once

#include "../support/CommandWords.h"

#include <CommandActuators.h>

#include <Archivable.h>
#include <List.h>
#include <Message.h>
#include <MessageJson.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Failed comparisons show messages in their JSON form.
inline void PrintTo(const BMessage& message, std::ostream* out) {
    *out << BPrivate::MessageToJson(message);
}

inline BMessage ArchiveOf(const CommandActuator& actuator) {
    BMessage archive;
    EXPECT_EQ(actuator.Archive(&archive, true), B_OK);
    return archive;
}

// The actuator that instantiate_object makes of the archive, or NULL when it
// makes none (or something else, which is deleted).
inline std::unique_ptr<CommandActuator> Instantiate(BMessage archive) {
    BArchivable* object = instantiate_object(&archive);
    auto* actuator = dynamic_cast<CommandActuator*>(object);
    if (actuator == nullptr)
        delete object;
    return std::unique_ptr<CommandActuator>(actuator);
}

inline std::unique_ptr<CommandActuator> Rebuilt(const CommandActuator& actuator) {
    return Instantiate(ArchiveOf(actuator));
}

inline BMessage KeyEvent(uint32 what, int64 when) {
    BMessage event(what);
    event.AddInt64("when", when);
    event.AddInt32("key", 0x26);
    event.AddInt32("modifiers", 0);
    return event;
}

// Everything an actuator's synchronous phase did to a sequence of events,
// each with an outgoing list of its own, as the hotkey map runs them.
struct ActuatorRun {
    std::vector<filter_result> results;
    std::vector<void*> asyncData;
    std::vector<BMessage> appended; // in order, over all events
    BMessage lastMouseMsg;          // as the actuator left it

    bool operator==(const ActuatorRun& other) const {
        return results == other.results && asyncData == other.asyncData &&
               appended == other.appended && lastMouseMsg == other.lastMouseMsg;
    }
};

inline ActuatorRun Feed(CommandActuator& actuator, const std::vector<BMessage>& events,
                        const BMessage& lastMouseMsg) {
    ActuatorRun run;
    run.lastMouseMsg = lastMouseMsg;
    for (const BMessage& event : events) {
        BList outEvents;
        void* asyncData = nullptr;
        run.results.push_back(actuator.KeyEvent(&event, &outEvents, &asyncData, &run.lastMouseMsg));
        run.asyncData.push_back(asyncData);
        for (int32 i = 0; i < outEvents.CountItems(); i++) {
            std::unique_ptr<BMessage> appended(static_cast<BMessage*>(outEvents.ItemAt(i)));
            run.appended.push_back(*appended);
        }
    }
    return run;
}

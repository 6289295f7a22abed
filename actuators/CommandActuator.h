// The base of the command actuators, the archivable commands that hotkeys and
// the command port trigger. Each runs in two phases: KeyEvent, synchronously
// on the input server's thread while the triggering event is filtered, and
// optionally KeyEventAsync, later on the executor's thread, on a fresh
// instance rebuilt from the actuator's archive.
#pragma once

#include <Archivable.h>
#include <InputServerFilter.h>
#include <SupportDefs.h>

#include <cstdint>

class BList;
class BMessage;

// The base of every actuator. Virtual slots, in order: destructor, Archive,
// BArchivable's Perform and reserved slots, KeyEvent, KeyEventAsync. It has
// no Instantiate, so an archive naming it yields no object.
class CommandActuator : public BArchivable {
public:
    // argv is the whole word vector of the command text, owned by the
    // caller; an actuator that needs a word keeps its own copy.
    CommandActuator(int32 argc, char** argv);
    explicit CommandActuator(BMessage* archive);
    ~CommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;

    // The synchronous phase, on the input server's thread. Events appended
    // to outEvents are new heap messages that belong to that list from then
    // on. *asyncData is NULL on entry; storing any non-NULL value there, on a
    // key-down only, asks for KeyEventAsync. lastMouseMsg is the hotkey
    // map's copy of the last mouse event, which the actuator may replace.
    // B_SKIP_MESSAGE swallows the triggering event. The base touches nothing
    // and swallows.
    virtual filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                                   BMessage* lastMouseMsg);

    // The asynchronous phase, on the executor's thread, on an instance
    // rebuilt from the archive; it owns asyncData and releases what it points
    // to. The base does nothing.
    virtual void KeyEventAsync(const BMessage* keyMsg, void* asyncData);

protected:
    // Key down, for every actuator: B_KEY_DOWN or B_UNMAPPED_KEY_DOWN; any
    // other code counts as key up.
    static bool IsKeyDown(const BMessage* keyMsg);

    // The asynchronous data of an actuator whose KeyEventAsync needs nothing
    // but to be called: the value 1.
    static void* AsyncMarker() { return reinterpret_cast<void*>(uintptr_t{1}); }

    // Tells the user of a failure: an information alert with the one button
    // "Okay", shown without waiting for it. On the executor's thread only.
    static void ShowErrorAlert(const char* title, const char* text);

    // The "when" of an event synthesized now, so that the outgoing list
    // stays in time order: one microsecond after the last event already in
    // outEvents, or after keyMsg when the list is empty. False when that
    // event has no "when". At the largest time it stays there rather than
    // overflow.
    static bool NextEventTime(const BMessage* keyMsg, const BList* outEvents, int64* when);
};

// The command that makes a key one thing when tapped and a held key when
// held.
#pragma once

#include "CommandActuator.h"
#include "KeyCommandActuator.h"
#include "KeyHolder.h"

#include <Message.h>

#include <memory>

// Its key's press decides nothing yet. Released within the time, with no
// other key pressed in between, the key runs the tap command (its press
// and its release, at the release). Held for the time or longer, or with
// another key pressed meanwhile, the key stands for the hold key until it
// is released, as *Key makes it: the other key comes out with the hold key
// applied. The bound key's own events reach nobody.
class TapHoldCommandActuator : public CommandActuator, public KeyHolder {
public:
    // The words after the keyword: the tap command's text (one word, quoted
    // when it has blanks), the hold key (as *Key names keys) and the time in
    // milliseconds (200 when left out, or not a whole number above 0).
    TapHoldCommandActuator(int32 argc, char** argv);
    explicit TapHoldCommandActuator(BMessage* archive);
    ~TapHoldCommandActuator() override;

    // "tap" (the tap command's archive, when there is one), "key", "ms".
    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    // The tap command's asynchronous phase.
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    bool HoldsKey() const override { return fState != State::Released; }
    uint32 HeldModifiers() const override;
    void OtherKeyPressed(const BMessage* keyMsg, BList* outEvents) override;
    int64 Deadline() const override;
    void TimePassed(int64 now, const BMessage* event, BList* outEvents) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    enum class State { Released, Undecided, Held };

    // From now on the key stands for the hold key: its press, timed when.
    void Hold(int64 when, BList* outEvents);

    std::unique_ptr<CommandActuator> fTap;
    KeyCommandActuator fHold;
    int32 fMilliseconds;
    // Not archived: a rebuilt object starts released.
    State fState = State::Released;
    BMessage fPress;
    int64 fPressWhen = 0;
};

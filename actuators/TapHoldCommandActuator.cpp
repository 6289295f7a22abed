#include "TapHoldCommandActuator.h"

#include "CommandActuators.h"

#include <AppDefs.h>
#include <TypeConstants.h>

#include <cstdlib>

namespace {

constexpr int32 kDefaultMilliseconds = 200;

int32 MillisecondsOf(const char* word) {
    char* end = nullptr;
    const long value = std::strtol(word, &end, 10);
    if (*word < '0' || *word > '9' || *end != '\0' || value < 1 || value > 3600000)
        return kDefaultMilliseconds;
    return static_cast<int32>(value);
}

// The hold key, as *Key's own words would give it.
int32 HoldKeyOf(int32 argc, char** argv) {
    char keyword[] = "*Key";
    char* words[] = {keyword, argc > 2 ? argv[2] : nullptr, nullptr};
    return KeyCommandActuator(argc > 2 ? 2 : 1, words).GetKey();
}

int32 HoldKeyOf(const BMessage* archive) {
    int32 key = 0;
    archive->FindInt32("key", &key);
    return key;
}

} // namespace

TapHoldCommandActuator::TapHoldCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fTap(argc > 1 ? CreateCommandActuator(argv[1]) : nullptr),
      fHold(HoldKeyOf(argc, argv), -1),
      fMilliseconds(argc > 3 ? MillisecondsOf(argv[3]) : kDefaultMilliseconds) {}

TapHoldCommandActuator::TapHoldCommandActuator(BMessage* archive)
    : CommandActuator(archive), fHold(HoldKeyOf(archive), -1), fMilliseconds(kDefaultMilliseconds) {
    BMessage tap;
    if (archive->FindMessage("tap", &tap) == B_OK) {
        BArchivable* object = instantiate_object(&tap);
        fTap.reset(dynamic_cast<CommandActuator*>(object));
        if (fTap == nullptr)
            delete object;
    }
    archive->FindInt32("ms", &fMilliseconds);
}

TapHoldCommandActuator::~TapHoldCommandActuator() = default;

status_t TapHoldCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    if (status != B_OK)
        return status;
    if (fTap != nullptr) {
        BMessage tap;
        status = fTap->Archive(&tap, deep);
        if (status != B_OK)
            return status;
        into->AddMessage("tap", &tap);
    }
    into->AddInt32("key", fHold.GetKey());
    into->AddInt32("ms", fMilliseconds);
    return B_OK;
}

uint32 TapHoldCommandActuator::HeldModifiers() const {
    return fState == State::Held ? fHold.HeldModifiers() : 0;
}

int64 TapHoldCommandActuator::Deadline() const {
    return fState == State::Undecided ? fPressWhen + int64(fMilliseconds) * 1000 : -1;
}

void TapHoldCommandActuator::Hold(int64 when, BList* outEvents) {
    // The hold key goes down as the bound key did, only later.
    BMessage press(fPress);
    press.RemoveName("when");
    press.AddInt64("when", when);
    fHold.Press(&press, 0, outEvents);
    fState = State::Held;
}

void TapHoldCommandActuator::OtherKeyPressed(const BMessage* keyMsg, BList* outEvents) {
    if (fState != State::Undecided)
        return;
    int64 when = fPressWhen;
    keyMsg->FindInt64("when", &when);
    Hold(when, outEvents);
}

void TapHoldCommandActuator::TimePassed(int64 now, const BMessage*, BList* outEvents) {
    if (fState == State::Undecided && now >= Deadline())
        Hold(now, outEvents);
}

filter_result TapHoldCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents,
                                               void** asyncData, BMessage* lastMouseMsg) {
    int64 when = 0;
    keyMsg->FindInt64("when", &when);
    // A press that came with no key (a command from the port) is a tap:
    // nothing will release it.
    if (IsKeyDown(keyMsg) && !keyMsg->HasData("key", B_INT32_TYPE)) {
        if (fTap != nullptr)
            fTap->KeyEvent(keyMsg, outEvents, asyncData, lastMouseMsg);
        return B_SKIP_MESSAGE;
    }
    if (IsKeyDown(keyMsg)) {
        if (fState == State::Released) {
            fPress = *keyMsg;
            fPressWhen = when;
            fState = State::Undecided;
        } else if (fState == State::Undecided && when >= Deadline()) {
            Hold(when, outEvents);
        } else if (fState == State::Held) {
            fHold.KeyEvent(keyMsg, outEvents, asyncData, lastMouseMsg);
        }
        return B_SKIP_MESSAGE;
    }
    if (fState == State::Undecided && when < Deadline()) {
        fState = State::Released;
        if (fTap == nullptr)
            return B_SKIP_MESSAGE;
        // The tap's press, when the release tells that it was one.
        BMessage press(fPress);
        press.RemoveName("when");
        press.AddInt64("when", when);
        fTap->KeyEvent(&press, outEvents, asyncData, lastMouseMsg);
        void* releaseData = nullptr;
        fTap->KeyEvent(keyMsg, outEvents, &releaseData, lastMouseMsg);
        return B_SKIP_MESSAGE;
    }
    if (fState == State::Undecided)
        Hold(when, outEvents);
    fHold.Release(keyMsg, outEvents);
    fState = State::Released;
    return B_SKIP_MESSAGE;
}

void TapHoldCommandActuator::KeyEventAsync(const BMessage* keyMsg, void* asyncData) {
    if (fTap != nullptr)
        fTap->KeyEventAsync(keyMsg, asyncData);
}

BArchivable* TapHoldCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "TapHoldCommandActuator"))
        return NULL;
    return new TapHoldCommandActuator(archive);
}

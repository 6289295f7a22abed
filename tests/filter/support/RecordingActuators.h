// Archivable test commands and a test condition that record every call the
// hotkey filter makes, so tests can check which ran, in which order, on
// which thread and on which instance.
#pragma once

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <Message.h>
#include <OS.h>

#include <functional>
#include <string>
#include <vector>

struct RecordedCall {
    std::string name;  // the "name" of the archive
    std::string phase; // "sync" or "async"
    BMessage keyMsg;   // a copy of the event the phase was given
    const void* instance = nullptr;
    thread_id thread = -1;
    // For "async": the name the synchronous phase put into its data.
    std::string dataFrom;
};

// Process-wide record of calls, safe from any thread.
namespace CallLog {
void Add(RecordedCall call);
std::vector<RecordedCall> Take();
// Waits until the log holds at least count calls of that phase; false after
// a few seconds.
bool WaitForCount(const char* phase, size_t count);
} // namespace CallLog

// Archive: "name" (string), "answer" (int32: 0 skip, 1 dispatch; default
// skip), "async" (bool: on key-down, hand a heap string with the name to the
// asynchronous phase), "append" (bool: append one B_MOUSE_MOVED event),
// "moveTo" (point, optional: replace the remembered pointer event with a
// movement there, as the pointer move commands do).
class RecordingCommandActuator : public CommandActuator {
public:
    explicit RecordingCommandActuator(BMessage* archive);
    ~RecordingCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);
    // A ready archive of this class.
    static BMessage Make(const char* name, filter_result answer = B_SKIP_MESSAGE,
                         bool async = false, bool append = false);
    static BMessage MakeMoving(const char* name, BPoint moveTo);

private:
    std::string fName;
    int32 fAnswer = B_SKIP_MESSAGE;
    bool fAsync = false;
    bool fAppend = false;
    bool fMoves = false;
    BPoint fMoveTo;
};

// Asks for the asynchronous phase on every key-down (with the marker value
// 1) and blocks there until Release, as an executor stuck on a send to an
// application that stopped reading would.
class StallingCommandActuator : public CommandActuator {
public:
    explicit StallingCommandActuator(BMessage* archive);
    ~StallingCommandActuator() override;

    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);
    static BMessage Make();
    // Lets every blocked and later asynchronous phase return at once.
    static void Release();
    // How many asynchronous phases have started.
    static int32 StartedCount();
};

// A condition with a fixed answer ("answer", bool) that counts how often it
// is asked, and runs a hook whenever one is rebuilt from its archive.
class CountingFieldTester : public BitFieldTester {
public:
    explicit CountingFieldTester(BMessage* archive);
    ~CountingFieldTester() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    bool isMatching(uint32 modifiers) override;

    static BArchivable* Instantiate(BMessage* archive);
    static BMessage Make(bool answer);
    static int32 TakeAskedCount();
    // Runs hook on the rebuilding thread, until it is set to an empty one.
    static void SetBuildHook(std::function<void()> hook);

private:
    bool fAnswer = false;
};

// Registers the real testers and actuators and the classes above.
void RegisterFilterTestClasses();

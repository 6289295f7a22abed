#include "RecordingActuators.h"

#include <AppDefs.h>
#include <List.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct CallLogState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<RecordedCall> calls;
};

CallLogState& LogState() {
    static CallLogState state;
    return state;
}

struct StallGate {
    std::mutex lock;
    std::condition_variable opened;
    bool released = false;
    std::atomic<int32> started{0};
};

StallGate& Gate() {
    static StallGate gate;
    return gate;
}

std::atomic<int32> gTesterAsked{0};

std::mutex gBuildHookLock;
std::function<void()> gBuildHook;

bool IsDown(const BMessage* message) {
    return message->what == B_KEY_DOWN || message->what == B_UNMAPPED_KEY_DOWN;
}

} // namespace

void CallLog::Add(RecordedCall call) {
    CallLogState& state = LogState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.calls.push_back(std::move(call));
    state.changed.notify_all();
}

std::vector<RecordedCall> CallLog::Take() {
    CallLogState& state = LogState();
    std::lock_guard<std::mutex> hold(state.lock);
    std::vector<RecordedCall> taken;
    taken.swap(state.calls);
    return taken;
}

bool CallLog::WaitForCount(const char* phase, size_t count) {
    CallLogState& state = LogState();
    std::unique_lock<std::mutex> hold(state.lock);
    return state.changed.wait_for(hold, std::chrono::seconds(10), [&] {
        size_t found = 0;
        for (const RecordedCall& call : state.calls)
            found += call.phase == phase ? 1 : 0;
        return found >= count;
    });
}

RecordingCommandActuator::RecordingCommandActuator(BMessage* archive) : CommandActuator(archive) {
    BString name;
    if (archive->FindString("name", &name) == B_OK)
        fName = name.String();
    archive->FindInt32("answer", &fAnswer);
    archive->FindBool("async", &fAsync);
    archive->FindBool("append", &fAppend);
    fMoves = archive->FindPoint("moveTo", &fMoveTo) == B_OK;
}

RecordingCommandActuator::~RecordingCommandActuator() = default;

status_t RecordingCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    if (status != B_OK)
        return status;
    into->AddString("name", fName.c_str());
    into->AddInt32("answer", fAnswer);
    into->AddBool("async", fAsync);
    if (fMoves)
        into->AddPoint("moveTo", fMoveTo);
    return into->AddBool("append", fAppend);
}

filter_result RecordingCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents,
                                                 void** asyncData, BMessage* lastMouseMsg) {
    RecordedCall call;
    call.name = fName;
    call.phase = "sync";
    call.keyMsg = *keyMsg;
    call.instance = this;
    call.thread = find_thread(nullptr);
    if (fAsync && IsDown(keyMsg))
        *asyncData = new std::string(fName);
    if (fAppend)
        outEvents->AddItem(new BMessage(B_MOUSE_MOVED));
    if (fMoves) {
        BMessage moved(B_MOUSE_MOVED);
        moved.AddPoint("where", fMoveTo);
        *lastMouseMsg = moved;
    }
    CallLog::Add(std::move(call));
    return filter_result(fAnswer);
}

void RecordingCommandActuator::KeyEventAsync(const BMessage* keyMsg, void* asyncData) {
    std::string* sentBy = static_cast<std::string*>(asyncData);
    RecordedCall call;
    call.name = fName;
    call.phase = "async";
    call.keyMsg = *keyMsg;
    call.instance = this;
    call.thread = find_thread(nullptr);
    call.dataFrom = *sentBy;
    delete sentBy;
    CallLog::Add(std::move(call));
}

BArchivable* RecordingCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "RecordingCommandActuator"))
        return nullptr;
    return new RecordingCommandActuator(archive);
}

BMessage RecordingCommandActuator::Make(const char* name, filter_result answer, bool async,
                                        bool append) {
    BMessage archive;
    archive.AddString("class", "RecordingCommandActuator");
    archive.AddString("name", name);
    archive.AddInt32("answer", answer);
    archive.AddBool("async", async);
    archive.AddBool("append", append);
    return archive;
}

BMessage RecordingCommandActuator::MakeMoving(const char* name, BPoint moveTo) {
    BMessage archive = Make(name);
    archive.AddPoint("moveTo", moveTo);
    return archive;
}

StallingCommandActuator::StallingCommandActuator(BMessage* archive) : CommandActuator(archive) {}

StallingCommandActuator::~StallingCommandActuator() = default;

filter_result StallingCommandActuator::KeyEvent(const BMessage* keyMsg, BList*, void** asyncData,
                                                BMessage*) {
    if (IsDown(keyMsg))
        *asyncData = reinterpret_cast<void*>(1);
    return B_SKIP_MESSAGE;
}

void StallingCommandActuator::KeyEventAsync(const BMessage*, void*) {
    StallGate& gate = Gate();
    gate.started++;
    std::unique_lock<std::mutex> hold(gate.lock);
    gate.opened.wait(hold, [&] { return gate.released; });
}

BArchivable* StallingCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "StallingCommandActuator"))
        return nullptr;
    return new StallingCommandActuator(archive);
}

BMessage StallingCommandActuator::Make() {
    BMessage archive;
    archive.AddString("class", "StallingCommandActuator");
    return archive;
}

void StallingCommandActuator::Release() {
    StallGate& gate = Gate();
    std::lock_guard<std::mutex> hold(gate.lock);
    gate.released = true;
    gate.opened.notify_all();
}

int32 StallingCommandActuator::StartedCount() {
    return Gate().started;
}

CountingFieldTester::CountingFieldTester(BMessage* archive) : BitFieldTester(archive) {
    archive->FindBool("answer", &fAnswer);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(gBuildHookLock);
        hook = gBuildHook;
    }
    if (hook)
        hook();
}

CountingFieldTester::~CountingFieldTester() = default;

status_t CountingFieldTester::Archive(BMessage* into, bool deep) const {
    status_t status = BitFieldTester::Archive(into, deep);
    if (status == B_OK)
        status = into->AddBool("answer", fAnswer);
    return status;
}

bool CountingFieldTester::isMatching(uint32) {
    gTesterAsked++;
    return fAnswer;
}

BArchivable* CountingFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "CountingFieldTester"))
        return nullptr;
    return new CountingFieldTester(archive);
}

BMessage CountingFieldTester::Make(bool answer) {
    BMessage archive;
    archive.AddString("class", "CountingFieldTester");
    archive.AddBool("answer", answer);
    return archive;
}

int32 CountingFieldTester::TakeAskedCount() {
    return gTesterAsked.exchange(0);
}

void CountingFieldTester::SetBuildHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(gBuildHookLock);
    gBuildHook = std::move(hook);
}

void RegisterFilterTestClasses() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    BPrivate::RegisterArchivableClass("RecordingCommandActuator",
                                      RecordingCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("StallingCommandActuator",
                                      StallingCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("CountingFieldTester", CountingFieldTester::Instantiate);
}

#include "FilterChain.h"

#include "FatalSignals.h"
#include "FilterWatchdog.h"

#include <InputServerFilter.h>
#include <List.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// The add-on whose Filter runs, and on which thread, for the crash report.
std::atomic<const char*> sFilterPath{nullptr};
std::atomic<pid_t> sFilterThread{0};
FatalSignals::Actions sPrevious;

void WriteText(const char* text) {
    for (size_t left = strlen(text); left > 0;) {
        ssize_t count = write(STDERR_FILENO, text, left);
        if (count <= 0)
            return;
        text += count;
        left -= size_t(count);
    }
}

// Only calls that are safe in a signal handler.
void ReportCrash(int signal) {
    int savedErrno = errno;
    const char* path = sFilterPath.load(std::memory_order_acquire);
    if (path != nullptr && sFilterThread.load() == gettid()) {
        const char* name = sigabbrev_np(signal);
        WriteText("input_server: the filter ");
        WriteText(path);
        WriteText(" crashed in Filter (SIG");
        WriteText(name != nullptr ? name : "?");
        WriteText(")\n");
    }
    FatalSignals::HandOn(signal, sPrevious);
    errno = savedErrno;
}

} // namespace

void FilterChain::ReportCrashes() {
    // A filter that overflows the stack leaves none for the report; the
    // virtual device puts a stack of its own in place of this one while it
    // lives.
    static char handlerStack[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, nullptr);
    FatalSignals::Install(ReportCrash, sPrevious);
}

FilterChain::~FilterChain() {
    Unload();
}

status_t FilterChain::Load(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = dlerror();
        return B_ERROR;
    }
    using Instantiate = BInputServerFilter* (*)();
    auto instantiate = reinterpret_cast<Instantiate>(dlsym(handle, "instantiate_input_filter"));
    if (instantiate == nullptr) {
        *error = path + ": not a filter add-on (it exports no instantiate_input_filter)";
        dlclose(handle);
        return B_ERROR;
    }
    BInputServerFilter* filter = instantiate();
    if (filter == nullptr) {
        *error = path + ": instantiate_input_filter gave no filter";
        dlclose(handle);
        return B_ERROR;
    }
    status_t status = filter->InitCheck();
    if (status != B_OK) {
        *error = path + ": the filter's InitCheck answered " + strerror_status(status) +
                 "; it is not kept";
        delete filter;
        dlclose(handle);
        return B_NO_INIT;
    }
    fAddOns.push_back(AddOn{path, handle, filter, false});
    return B_OK;
}

void FilterChain::Pass(std::unique_ptr<BMessage> event, const Deliver& deliver) {
    if (fScratch.size() < fAddOns.size())
        fScratch.resize(fAddOns.size());
    PassFrom(0, std::move(event), false, deliver);
    if (fAnyFailed)
        DropFailedFilters();
}

// The chain's rule for what goes on after a filter: the events it appended,
// in order, each through the filters after it; the event itself only when
// the answer is B_DISPATCH_MESSAGE and nothing was appended. Appended events
// go on even when the answer is B_SKIP_MESSAGE: a filter that swallows a key
// and puts other events in its place (or a queued command that ran during a
// swallowed key) must not lose them.
void FilterChain::PassFrom(size_t index, std::unique_ptr<BMessage> event, bool synthesized,
                           const Deliver& deliver) {
    for (; index < fAddOns.size(); ++index) {
        AddOn& addOn = fAddOns[index];
        if (addOn.failed)
            continue;
        if (addOn.filter->InitCheck() != B_OK) {
            addOn.failed = true;
            fAnyFailed = true;
            continue;
        }
        Scratch& scratch = fScratch[index];
        BList& outList = scratch.outList;
        outList.MakeEmpty();
        if (fWatchdog != nullptr)
            fWatchdog->CallStarted(addOn.path);
        static thread_local const pid_t thread = gettid();
        sFilterThread.store(thread, std::memory_order_relaxed);
        // Release, not a full fence, on every event: a handler that sees the
        // path sees the thread, and one on this thread sees both anyway.
        sFilterPath.store(addOn.path.c_str(), std::memory_order_release);
        filter_result result = addOn.filter->Filter(event.get(), &outList);
        sFilterPath.store(nullptr, std::memory_order_release);
        if (fWatchdog != nullptr)
            fWatchdog->CallEnded();
        if (outList.IsEmpty()) {
            if (result != B_DISPATCH_MESSAGE)
                return;
            continue;
        }
        // Taken over before any of them goes on, so that none leaks when a
        // later filter drops one. A NULL item is skipped, and an item listed
        // twice (the event itself included) is owned once; those are found
        // by sorting, so that a long output (a typed text) costs no set of
        // all its items.
        BMessage* self = event.get();
        const size_t count = static_cast<size_t>(outList.CountItems());
        std::vector<void*>& sorted = scratch.sorted;
        sorted.resize(count);
        for (size_t i = 0; i < count; ++i)
            sorted[i] = outList.ItemAt(static_cast<int32>(i));
        std::sort(sorted.begin(), sorted.end());
        std::vector<void*>& twice = scratch.twice;
        twice.clear();
        for (size_t i = 1; i < count; ++i)
            if (sorted[i] == sorted[i - 1] && (twice.empty() || twice.back() != sorted[i]))
                twice.push_back(sorted[i]);
        auto& appended = scratch.appended;
        std::unordered_set<void*> seen;
        for (size_t i = 0; i < count; ++i) {
            void* item = outList.ItemAt(static_cast<int32>(i));
            if (item == nullptr)
                continue;
            if (std::binary_search(twice.begin(), twice.end(), item) && !seen.insert(item).second)
                continue;
            if (item == self)
                appended.emplace_back(std::move(event), synthesized);
            else
                appended.emplace_back(static_cast<BMessage*>(item), true);
        }
        outList.MakeEmpty();
        for (auto& [next, made] : appended)
            PassFrom(index + 1, std::move(next), made, deliver);
        appended.clear();
        return;
    }
    deliver(std::move(event), synthesized);
}

void FilterChain::DropFailedFilters() {
    for (auto it = fAddOns.begin(); it != fAddOns.end();) {
        if (!it->failed) {
            ++it;
            continue;
        }
        std::fprintf(stderr,
                     "input_server: %s: the filter's InitCheck no longer answers B_OK; "
                     "it is destroyed\n",
                     it->path.c_str());
        Destroy(*it);
        it = fAddOns.erase(it);
    }
    fAnyFailed = false;
}

void FilterChain::Destroy(AddOn& addOn) {
    delete addOn.filter;
    addOn.filter = nullptr;
    dlclose(addOn.handle);
    addOn.handle = nullptr;
}

void FilterChain::Unload() {
    // Every filter goes before any add-on is unloaded: a filter's threads
    // may still run code of another add-on until its destructor returns.
    for (AddOn& addOn : fAddOns) {
        delete addOn.filter;
        addOn.filter = nullptr;
    }
    for (auto it = fAddOns.rbegin(); it != fAddOns.rend(); ++it)
        dlclose(it->handle);
    fAddOns.clear();
}

// The filter add-ons of the input server, in the order they were loaded, and
// the passing of events through them.
#pragma once

#include <List.h>
#include <Message.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BInputServerFilter;
class FilterWatchdog;

class FilterChain {
public:
    // synthesized: a filter made the event; it is not the one passed in.
    using Deliver = std::function<void(std::unique_ptr<BMessage> event, bool synthesized)>;

    FilterChain() = default;
    ~FilterChain();

    // Loads the add-on at path and makes its filter the last of the chain.
    // B_OK; B_ERROR with *error set when the add-on cannot be loaded or
    // gives no filter; B_NO_INIT when its filter's InitCheck fails (the
    // filter is then destroyed and the add-on unloaded).
    status_t Load(const std::string& path, std::string* error);
    size_t CountFilters() const { return fAddOns.size(); }

    // Passes event through every filter, on the calling thread, and hands
    // each event that comes out of the last one to deliver, in order, with
    // its ownership.
    // Filters whose InitCheck no longer answers B_OK are destroyed after the
    // pass.
    void Pass(std::unique_ptr<BMessage> event, const Deliver& deliver);

    // Destroys every filter, in load order, then unloads the add-ons.
    void Unload();

    // Tells watchdog, from now on, of every call of a filter's Filter; null
    // watches none. The watchdog must outlive the passes.
    void Watch(FilterWatchdog* watchdog) { fWatchdog = watchdog; }

    // From now on a fatal signal on the thread of a filter's Filter call
    // prints "input_server: the filter PATH crashed in Filter (SIGNAL)" on
    // standard error before it ends the process. Fatal-signal handlers
    // installed later (the virtual device's releases) run before the report.
    static void ReportCrashes();

    FilterChain(const FilterChain&) = delete;
    FilterChain& operator=(const FilterChain&) = delete;

private:
    struct AddOn {
        std::string path;
        void* handle = nullptr;
        BInputServerFilter* filter = nullptr;
        bool failed = false;
    };

    void PassFrom(size_t index, std::unique_ptr<BMessage> event, bool synthesized,
                  const Deliver& deliver);
    void DropFailedFilters();
    static void Destroy(AddOn& addOn);

    // What a call of one filter works with, kept for its storage, so that
    // a long output (a typed text) costs no allocation of it. A pass is at
    // one filter at a time, and goes on from there only to later ones.
    struct Scratch {
        BList outList{20};
        std::vector<void*> sorted;
        std::vector<void*> twice;
        std::vector<std::pair<std::unique_ptr<BMessage>, bool>> appended;
    };

    std::vector<AddOn> fAddOns;
    std::deque<Scratch> fScratch; // by filter, never moved
    // Set when a filter fails: only then does a pass look for failed ones.
    bool fAnyFailed = false;
    FilterWatchdog* fWatchdog = nullptr;
};

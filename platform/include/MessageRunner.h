// BMessageRunner: sends a message to a target again and again, a set time
// apart, a set number of times or without end. One thread of the platform
// sends for every runner of the process, so a runner costs no thread.
#pragma once

#include <Message.h>
#include <Messenger.h>
#include <SupportDefs.h>

#include <memory>

namespace BPrivate {
struct RunnerEntry;
}

class BMessageRunner {
public:
    // The first copy of message goes to target interval microseconds from
    // now, the next one interval later, and so on, count times (-1: until
    // the runner is deleted). A copy that finds the target's queue full is
    // dropped, not waited for. InitCheck is B_BAD_VALUE for a NULL message,
    // an interval below 1 or a count of 0.
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                   int32 count = -1);
    BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                   int32 count = -1);
    // From any thread: once it returns, no copy is sent any more.
    virtual ~BMessageRunner();

    status_t InitCheck() const { return fStatus; }
    // The next copy goes interval from now; B_BAD_VALUE below 1.
    status_t SetInterval(bigtime_t interval);
    // The copies still to send from now; -1 without end.
    status_t SetCount(int32 count);
    status_t GetInfo(bigtime_t* interval, int32* count) const;

    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

private:
    std::shared_ptr<BPrivate::RunnerEntry> fEntry;
    status_t fStatus;
};

// Waiting for the loopers that some code started to handle what was queued
// for them. The input server loads its filters, whose loopers queue their
// first work (reading the settings, say) as they start, and reads no input
// until that work is done, so that the first keys meet the filters ready.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <atomic>
#include <memory>

namespace BPrivate {

// A point in the sequence of BLooper::Run calls of this process.
int64 LooperStartMark();

// Waits until every looper whose Run came after mark has handled each
// message that was queued for it when this was called, or has been
// deleted. Answers false when deadline (system_time()) came first. Any
// thread; the loopers go on as usual meanwhile.
bool WaitForLoopersStartedSince(int64 mark, bigtime_t deadline);

// What BLooper tells about itself; nothing else calls these.
struct LooperProgress {
    int64 start = 0;
    port_id port = -1;
    std::atomic<int64> handled{0};
    std::atomic<bool> gone{false};
};
// From Run: the new progress record, registered for the waits above.
std::shared_ptr<LooperProgress> NoteLooperRun(port_id port);
// From the looper's thread, after each message taken from the queue,
// whatever became of it.
void NoteMessageHandled(LooperProgress& progress);
// From the looper's destructor.
void NoteLooperGone(LooperProgress& progress);

} // namespace BPrivate

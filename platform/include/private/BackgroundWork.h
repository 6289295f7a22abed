// Work for a desktop service (a notification, the bell) done on a thread of
// its own, so that the caller (the add-on's executor, the input server's
// filter thread) never waits for a bus or a sound server.
#pragma once

#include <atomic>
#include <functional>

namespace BPrivate {

// Starts work on a new thread and returns at once. While limit pieces of
// work counted by running are still going, or no thread can be had, the
// work is dropped: false. The counter must outlive the work.
bool RunInBackground(std::atomic<int>& running, int limit, std::function<void()> work);

} // namespace BPrivate

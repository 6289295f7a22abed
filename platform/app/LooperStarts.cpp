// The registry behind LooperStarts.h. Each running looper counts the
// messages it has taken from its queue; its port counts every message ever
// put in. A wait takes the port's count as its target, so it waits for
// what was queued before it and for nothing that comes later.
#include <LooperStarts.h>

#include <LocalPort.h>
#include <PortTable.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace BPrivate {

namespace {

struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::weak_ptr<LooperProgress>> loopers;
    int64 starts = 0;
    // Lets a looper skip the lock after each message while nobody waits.
    std::atomic<int32> waiters{0};
};

// Never destroyed: a looper may still run while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

void WakeWaiters(Registry& registry) {
    std::lock_guard hold(registry.lock);
    registry.changed.notify_all();
}

} // namespace

int64 LooperStartMark() {
    Registry& registry = TheRegistry();
    std::lock_guard hold(registry.lock);
    return registry.starts;
}

std::shared_ptr<LooperProgress> NoteLooperRun(port_id port) {
    Registry& registry = TheRegistry();
    auto progress = std::make_shared<LooperProgress>();
    progress->port = port;
    std::lock_guard hold(registry.lock);
    progress->start = ++registry.starts;
    std::erase_if(registry.loopers, [](const auto& looper) { return looper.expired(); });
    registry.loopers.push_back(progress);
    return progress;
}

void NoteMessageHandled(LooperProgress& progress) {
    progress.handled.fetch_add(1);
    if (TheRegistry().waiters.load() > 0)
        WakeWaiters(TheRegistry());
}

void NoteLooperGone(LooperProgress& progress) {
    progress.gone.store(true);
    WakeWaiters(TheRegistry());
}

bool WaitForLoopersStartedSince(int64 mark, bigtime_t deadline) {
    struct Target {
        std::shared_ptr<LooperProgress> looper;
        int64 queued;
    };
    Registry& registry = TheRegistry();
    std::vector<Target> targets;
    {
        std::lock_guard hold(registry.lock);
        for (const auto& entry : registry.loopers) {
            std::shared_ptr<LooperProgress> looper = entry.lock();
            if (looper == nullptr || looper->start <= mark)
                continue;
            std::shared_ptr<LocalPort> port = FindLocalPort(looper->port);
            if (port != nullptr)
                targets.push_back(Target{looper, port->PutCount()});
        }
    }
    // Counted before the first look at the loopers, so that a looper that
    // handles a message after that look also wakes this wait.
    registry.waiters.fetch_add(1);
    std::unique_lock hold(registry.lock);
    auto done = [&targets] {
        for (const Target& target : targets)
            if (!target.looper->gone.load() && target.looper->handled.load() < target.queued)
                return false;
        return true;
    };
    bool finished = registry.changed.wait_until(
        hold, std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)), done);
    registry.waiters.fetch_sub(1);
    return finished;
}

} // namespace BPrivate

#include <BackgroundWork.h>

#include <system_error>
#include <thread>

namespace BPrivate {

bool RunInBackground(std::atomic<int>& running, int limit, std::function<void()> work) {
    if (running.fetch_add(1) >= limit) {
        running.fetch_sub(1);
        return false;
    }
    try {
        std::thread([&running, work = std::move(work)] {
            work();
            running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        running.fetch_sub(1);
        return false;
    }
    return true;
}

} // namespace BPrivate

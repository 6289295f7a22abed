#include <InputServerLink.h>

#include <atomic>

namespace BPrivate {

namespace {

// Plain pointer in a constant-initialised atomic: no global constructor.
std::atomic<InputServerLink*> sLink{nullptr};

} // namespace

void SetInputServerLink(InputServerLink* link) {
    sLink.store(link, std::memory_order_release);
}

InputServerLink* GetInputServerLink() {
    return sLink.load(std::memory_order_acquire);
}

} // namespace BPrivate

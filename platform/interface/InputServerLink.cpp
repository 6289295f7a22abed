#include <InputServerLink.h>

#include <InputServerFilter.h>
#include <Message.h>
#include <Notices.h>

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

status_t InputServerLink::EnqueueEvent(BMessage* event) {
    delete event;
    return B_UNSUPPORTED;
}

uint32 InputServerLink::Explanations() const {
    return 0;
}

} // namespace BPrivate

uint32 filter_explanations() {
    const BPrivate::InputServerLink* link = BPrivate::GetInputServerLink();
    return link != nullptr ? link->Explanations() : 0;
}

void explain_filter_rule(const char* rule, bool considered, bool held) {
    BMessage notice(B_NOTICE_FILTER_RULE);
    notice.AddString("rule", rule);
    if (considered)
        notice.AddBool("held", held);
    BPrivate::ReportNotice(notice);
}

status_t enqueue_input_event(BMessage* event) {
    if (BPrivate::InputServerLink* link = BPrivate::GetInputServerLink())
        return link->EnqueueEvent(event);
    delete event;
    return B_NO_INIT;
}

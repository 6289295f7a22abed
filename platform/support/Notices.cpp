#include <Notices.h>

#include <deque>
#include <mutex>

namespace {

// Without a hook nobody may ever take the notices, so only the newest are
// kept.
constexpr size_t kMaxRecordedNotices = 10000;

struct NoticeState {
    std::mutex lock;
    BPrivate::notice_hook hook = nullptr;
    void* cookie = nullptr;
    std::deque<BMessage> recorded;
};

// Built on first use, so that no global constructor runs in an add-on.
NoticeState& State() {
    static NoticeState state;
    return state;
}

} // namespace

void BPrivate::SetNoticeHook(notice_hook hook, void* cookie) {
    NoticeState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.hook = hook;
    state.cookie = hook != nullptr ? cookie : nullptr;
}

void BPrivate::ReportNotice(const BMessage& notice) {
    NoticeState& state = State();
    std::unique_lock<std::mutex> hold(state.lock);
    if (state.hook == nullptr) {
        if (state.recorded.size() == kMaxRecordedNotices)
            state.recorded.pop_front();
        state.recorded.push_back(notice);
        return;
    }
    notice_hook hook = state.hook;
    void* cookie = state.cookie;
    // The hook runs unlocked, so that it may itself report or swap hooks.
    hold.unlock();
    hook(notice, cookie);
}

void BPrivate::PrepareNotices() {
    State();
}

std::vector<BMessage> BPrivate::TakeRecordedNotices() {
    NoticeState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    std::vector<BMessage> taken(state.recorded.begin(), state.recorded.end());
    state.recorded.clear();
    return taken;
}

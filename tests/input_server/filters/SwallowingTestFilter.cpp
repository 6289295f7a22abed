// Swallows every key event: the bad binding that must never lock a user
// out of the keyboard.
#include <InputServerFilter.h>
#include <Message.h>

namespace {

class SwallowingTestFilter : public BInputServerFilter {
public:
    filter_result Filter(BMessage* message, BList*) override {
        int32 key = 0;
        return message->FindInt32("key", &key) == B_OK ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    return new SwallowingTestFilter();
}

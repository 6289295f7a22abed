// Numbers every event that reaches it in "tagged" (1, 2, ...), so a test
// sees which events passed it and in what order, and says on standard error
// when it is destroyed.
#include <InputServerFilter.h>
#include <Message.h>

#include <cstdio>

namespace {

class TaggingTestFilter : public BInputServerFilter {
public:
    ~TaggingTestFilter() override { std::fprintf(stderr, "TaggingTestFilter destroyed\n"); }

    filter_result Filter(BMessage* message, BList*) override {
        message->AddInt32("tagged", ++fCount);
        return B_DISPATCH_MESSAGE;
    }

private:
    int32 fCount = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    return new TaggingTestFilter();
}

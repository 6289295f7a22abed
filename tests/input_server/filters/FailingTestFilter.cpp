// A filter whose InitCheck fails: the input server must not keep it.
#include <InputServerFilter.h>

#include <cstdio>

namespace {

class FailingTestFilter : public BInputServerFilter {
public:
    ~FailingTestFilter() override { std::fprintf(stderr, "FailingTestFilter destroyed\n"); }
    status_t InitCheck() override { return B_NO_INIT; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    return new FailingTestFilter();
}

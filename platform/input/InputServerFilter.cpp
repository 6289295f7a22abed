#include <InputServerFilter.h>

BInputServerFilter::BInputServerFilter() = default;

BInputServerFilter::~BInputServerFilter() = default;

status_t BInputServerFilter::InitCheck() {
    return B_OK;
}

filter_result BInputServerFilter::Filter(BMessage*, BList*) {
    return B_DISPATCH_MESSAGE;
}

void BInputServerFilter::ReservedInputServerFilter1() {}
void BInputServerFilter::ReservedInputServerFilter2() {}
void BInputServerFilter::ReservedInputServerFilter3() {}
void BInputServerFilter::ReservedInputServerFilter4() {}

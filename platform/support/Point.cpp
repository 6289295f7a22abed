#include <Point.h>
#include <Rect.h>

#include <algorithm>
#include <cstdio>

void BPoint::ConstrainTo(BRect rect) {
    // max before min: an invalid rectangle ends at its right/bottom edge
    // rather than being undefined.
    x = std::min(std::max(x, rect.left), rect.right);
    y = std::min(std::max(y, rect.top), rect.bottom);
}

void BPoint::PrintToStream() const {
    std::printf("BPoint(x:%g, y:%g)\n", double(x), double(y));
}

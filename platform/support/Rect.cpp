#include <Rect.h>

#include <cstdio>

void BRect::PrintToStream() const {
    std::printf("BRect(l:%g, t:%g, r:%g, b:%g)\n", double(left), double(top), double(right),
                double(bottom));
}

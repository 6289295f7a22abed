// Time stamps for the events the input server builds: system_time(), but
// strictly increasing, so that events built in one pass keep their order.
#pragma once

#include <OS.h>

class EventClock {
public:
    bigtime_t Next() {
        bigtime_t now = system_time();
        fLast = now > fLast ? now : fLast + 1;
        return fLast;
    }

private:
    bigtime_t fLast = 0;
};

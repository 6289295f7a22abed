// Time stamps for the events the input server builds, strictly increasing,
// so that events built in one pass keep their order. They are system_time()
// unless the run follows a script's own clock: then time moves on only while
// the input server waits for the script (by as long as it waited) and by
// exactly what a script's sleep names, counted from the last event, and
// every event is one microsecond after the one before. A script then says
// to the microsecond how far apart its events are, whatever the machine's
// load, so that what depends on time (a key tapped or held) comes out the
// same on every run.
#pragma once

#include <OS.h>

class EventClock {
public:
    void FollowScript() {
        fScript = true;
        fNow = system_time();
    }

    bigtime_t Next() {
        bigtime_t now = fScript ? fNow : system_time();
        fLast = now > fLast ? now : fLast + 1;
        return fLast;
    }

    // Following a script: the input server waited, or slept, this long.
    void Advance(bigtime_t microseconds) {
        if (fScript)
            fNow = (fNow > fLast ? fNow : fLast) + microseconds;
    }

private:
    bool fScript = false;
    bigtime_t fNow = 0;
    bigtime_t fLast = 0;
};

// More changes in a folder than the kernel keeps for a reader of its
// inotify news who does not read meanwhile, so that it drops some and says
// so (IN_Q_OVERFLOW).
#pragma once

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// How many notices the kernel keeps for one reader; 0 when it does not say
// or keeps too many to overflow in a test.
inline long InotifyQueueLimit() {
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    return limit > 0 && limit <= 1000000 ? limit : 0;
}

// Makes and removes a folder in folder one more time than the limit, two
// names in turn, since the kernel folds a change into the one before it
// when they are the same. False when one of them fails.
inline bool FloodFolder(const std::string& folder, long limit) {
    const std::string names[] = {folder + "/flood-a", folder + "/flood-b"};
    for (long i = 0; i <= limit; i++) {
        if (mkdir(names[i % 2].c_str(), 0700) != 0 || rmdir(names[i % 2].c_str()) != 0)
            return false;
    }
    return true;
}

// BLocker: recursive, owned by one thread at a time.
#include <Locker.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(LockerTest, IsRecursiveAndOwnedByOneThread) {
    BLocker locker("recursive");
    EXPECT_FALSE(locker.IsLocked());
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    EXPECT_TRUE(locker.IsLocked());

    bool seenFromOther = true;
    std::thread other([&] {
        seenFromOther = locker.IsLocked();
        // Not the owner: this must not release anything.
        locker.Unlock();
    });
    other.join();
    EXPECT_FALSE(seenFromOther);

    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked()) << "one Unlock per Lock";
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
}

TEST(LockerTest, ExcludesOtherThreads) {
    BLocker locker;
    int64 counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; i++) {
                locker.Lock();
                locker.Lock();
                if (++inside != 1)
                    overlapped = true;
                counter++;
                inside--;
                locker.Unlock();
                locker.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 8000);
}

} // namespace

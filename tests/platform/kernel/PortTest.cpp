// Ports inside one process: the queue's semantics, timeouts and errors.
#include <OS.h>

#include <RuntimeDirectory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Timeouts are checked with generous tolerances: the suite also runs under
// the thread sanitizer on a small machine.
constexpr bigtime_t kTimeout = 100000;
constexpr bigtime_t kSlack = 400000;

class PortTest : public testing::Test {
protected:
    void TearDown() override {
        if (fPort >= 0)
            delete_port(fPort);
    }
    port_id fPort = -1;
};

TEST_F(PortTest, DeliversInOrderWithCodesAndSizes) {
    fPort = create_port(8, "fifo");
    ASSERT_GT(fPort, 0);
    for (int32 i = 0; i < 8; i++) {
        std::string body(size_t(i * 100), char('a' + i));
        ASSERT_EQ(write_port(fPort, i + 1000, body.data(), body.size()), B_OK);
    }
    EXPECT_EQ(port_count(fPort), 8);
    EXPECT_EQ(port_buffer_size_etc(fPort, B_TIMEOUT, 0), 0);
    for (int32 i = 0; i < 8; i++) {
        char buffer[1024];
        int32 code = 0;
        ssize_t size = read_port(fPort, &code, buffer, sizeof(buffer));
        ASSERT_EQ(size, i * 100);
        EXPECT_EQ(code, i + 1000);
        EXPECT_EQ(std::string(buffer, size_t(size)), std::string(size_t(i * 100), char('a' + i)));
    }
    EXPECT_EQ(port_count(fPort), 0);
}

TEST_F(PortTest, ReadCopiesAtMostTheBufferAndConsumesTheMessage) {
    fPort = create_port(2, "short buffer");
    ASSERT_EQ(write_port(fPort, 7, "0123456789", 10), B_OK);
    ASSERT_EQ(write_port(fPort, 8, "next", 4), B_OK);
    char buffer[4] = {};
    int32 code;
    EXPECT_EQ(read_port(fPort, &code, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(read_port(fPort, &code, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(std::string(buffer, 4), "next");
}

TEST_F(PortTest, FullAndEmptyPortsTimeOutAndStayUnchanged) {
    fPort = create_port(2, "capacity");
    ASSERT_EQ(write_port(fPort, 1, "a", 1), B_OK);
    ASSERT_EQ(write_port(fPort, 2, "b", 1), B_OK);

    bigtime_t start = system_time();
    EXPECT_EQ(write_port_etc(fPort, 3, "c", 1, B_TIMEOUT, kTimeout), B_TIMED_OUT);
    bigtime_t waited = system_time() - start;
    EXPECT_GE(waited, kTimeout);
    EXPECT_LT(waited, kTimeout + kSlack);
    EXPECT_EQ(port_count(fPort), 2);

    char buffer[8];
    int32 code;
    EXPECT_EQ(read_port(fPort, &code, buffer, sizeof(buffer)), 1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_port(fPort, &code, buffer, sizeof(buffer)), 1);
    EXPECT_EQ(code, 2);

    start = system_time();
    EXPECT_EQ(read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, kTimeout),
              B_TIMED_OUT);
    waited = system_time() - start;
    EXPECT_GE(waited, kTimeout);
    EXPECT_LT(waited, kTimeout + kSlack);
    EXPECT_EQ(port_buffer_size_etc(fPort, B_TIMEOUT, 0), B_TIMED_OUT);
}

TEST_F(PortTest, BlockedWriterAndReaderProceedWhenTheOtherSideActs) {
    fPort = create_port(1, "handoff");
    ASSERT_EQ(write_port(fPort, 1, "x", 1), B_OK);
    std::atomic<status_t> written{1};
    std::thread writer([&] { written = write_port(fPort, 2, "y", 1); });
    char buffer[1];
    int32 code;
    EXPECT_EQ(read_port(fPort, &code, buffer, 1), 1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_port_etc(fPort, &code, buffer, 1, B_TIMEOUT, 5000000), 1);
    EXPECT_EQ(code, 2);
    writer.join();
    EXPECT_EQ(written, B_OK);
}

TEST_F(PortTest, ClosedPortDrainsThenFails) {
    fPort = create_port(4, "closing");
    ASSERT_EQ(write_port(fPort, 1, "a", 1), B_OK);
    ASSERT_EQ(close_port(fPort), B_OK);
    EXPECT_EQ(close_port(fPort), B_BAD_PORT_ID);
    EXPECT_EQ(write_port(fPort, 2, "b", 1), B_BAD_PORT_ID);
    char buffer[1];
    int32 code;
    EXPECT_EQ(read_port(fPort, &code, buffer, 1), 1);
    EXPECT_EQ(read_port(fPort, &code, buffer, 1), B_BAD_PORT_ID);
    EXPECT_EQ(find_port("closing"), B_NAME_NOT_FOUND);
    port_info info;
    EXPECT_EQ(get_port_info(fPort, &info), B_OK);
}

TEST_F(PortTest, CloseAndDeleteWakeWaiters) {
    port_id readerPort = create_port(1, "wake reader");
    port_id writerPort = create_port(1, "wake writer");
    ASSERT_EQ(write_port(writerPort, 0, nullptr, 0), B_OK);
    std::atomic<ssize_t> readResult{1};
    std::atomic<status_t> writeResult{1};
    std::thread reader([&] {
        int32 code;
        readResult = read_port(readerPort, &code, nullptr, 0);
    });
    std::thread writer([&] { writeResult = write_port(writerPort, 0, nullptr, 0); });
    ASSERT_EQ(close_port(readerPort), B_OK);
    ASSERT_EQ(delete_port(writerPort), B_OK);
    reader.join();
    writer.join();
    EXPECT_EQ(readResult, B_BAD_PORT_ID);
    EXPECT_EQ(writeResult, B_BAD_PORT_ID);
    EXPECT_EQ(port_count(writerPort), B_BAD_PORT_ID);
    EXPECT_EQ(delete_port(readerPort), B_OK);
    EXPECT_EQ(delete_port(readerPort), B_BAD_PORT_ID);
}

TEST_F(PortTest, RoomIsWaitedForUntilAMessageIsTakenOrThePortCloses) {
    fPort = create_port(1, "room");
    EXPECT_EQ(wait_for_port_room(fPort, B_TIMEOUT, 0), B_OK);
    ASSERT_EQ(write_port(fPort, 1, "a", 1), B_OK);
    EXPECT_EQ(wait_for_port_room(fPort, B_TIMEOUT, kTimeout), B_TIMED_OUT);
    EXPECT_EQ(port_count(fPort), 1);

    std::atomic<status_t> taken{1};
    std::thread waiter([&] { taken = wait_for_port_room(fPort, 0, B_INFINITE_TIMEOUT); });
    char buffer[1];
    int32 code;
    EXPECT_EQ(read_port(fPort, &code, buffer, 1), 1);
    waiter.join();
    EXPECT_EQ(taken, B_OK);

    ASSERT_EQ(write_port(fPort, 2, "b", 1), B_OK);
    std::atomic<status_t> closed{1};
    std::thread closedWaiter([&] { closed = wait_for_port_room(fPort, 0, B_INFINITE_TIMEOUT); });
    ASSERT_EQ(close_port(fPort), B_OK);
    closedWaiter.join();
    EXPECT_EQ(closed, B_BAD_PORT_ID);
    EXPECT_EQ(wait_for_port_room(-1, B_TIMEOUT, 0), B_BAD_PORT_ID);
}

TEST_F(PortTest, FindsByNameAndReportsInfo) {
    fPort = create_port(3, "named port");
    ASSERT_GT(fPort, 0);
    EXPECT_EQ(find_port("named port"), fPort);
    EXPECT_EQ(find_port("other name"), B_NAME_NOT_FOUND);
    ASSERT_EQ(write_port(fPort, 0, "z", 1), B_OK);
    port_info info;
    ASSERT_EQ(get_port_info(fPort, &info), B_OK);
    EXPECT_EQ(info.port, fPort);
    EXPECT_EQ(info.team, current_team());
    EXPECT_STREQ(info.name, "named port");
    EXPECT_EQ(info.capacity, 3);
    EXPECT_EQ(info.queue_count, 1);

    port_id second = create_port(1, "second");
    EXPECT_GT(second, 0);
    EXPECT_NE(second, fPort);
    EXPECT_EQ(delete_port(second), B_OK);
}

TEST_F(PortTest, RefusesBadArguments) {
    EXPECT_EQ(create_port(0, "zero"), B_BAD_VALUE);
    EXPECT_EQ(create_port(-1, "negative"), B_BAD_VALUE);
    EXPECT_EQ(create_port(B_MAX_PORT_COUNT + 1, "huge"), B_BAD_VALUE);
    EXPECT_EQ(find_port(nullptr), B_BAD_VALUE);

    fPort = create_port(1, "arguments");
    std::string tooLarge(B_MAX_PORT_MESSAGE_SIZE + 1, 'x');
    EXPECT_EQ(write_port(fPort, 0, tooLarge.data(), tooLarge.size()), B_BAD_VALUE);
    EXPECT_EQ(write_port(fPort, 0, nullptr, 4), B_BAD_VALUE);
    EXPECT_EQ(port_count(fPort), 0);

    const port_id badIds[] = {-1, 0, 0x7fffffff};
    for (port_id id : badIds) {
        int32 code;
        char buffer[1];
        EXPECT_EQ(write_port(id, 0, "a", 1), B_BAD_PORT_ID) << id;
        EXPECT_EQ(read_port_etc(id, &code, buffer, 1, B_TIMEOUT, 0), B_BAD_PORT_ID) << id;
        EXPECT_EQ(port_count(id), B_BAD_PORT_ID) << id;
        EXPECT_EQ(close_port(id), B_BAD_PORT_ID) << id;
        EXPECT_EQ(delete_port(id), B_BAD_PORT_ID) << id;
    }
}

TEST_F(PortTest, IdsStayUniqueWhenTheCounterIsLostOrDamaged) {
    BString ports;
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("ports", &ports), B_OK);
    std::string counter = std::string(ports.String()) + "/next-id";
    fPort = create_port(1, "published");
    ASSERT_GT(fPort, 0);
    // nullptr: no counter at all; "set back": the counter just below the
    // published port, as if an older copy of the file had been restored.
    const char* damages[] = {nullptr,      "",   "garbage!!!", "-000000001",
                             "9999999999", "12", "set back"};
    for (const char* damage : damages) {
        std::string content = damage != nullptr ? damage : "";
        if (content == "set back") {
            char text[16];
            snprintf(text, sizeof(text), "%010d", int(fPort - 1));
            content = text;
        }
        unlink(counter.c_str());
        if (damage != nullptr) {
            int fd = open(counter.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
            close(fd);
        }
        port_id next = create_port(1, "after damage");
        EXPECT_GT(next, fPort) << (damage != nullptr ? damage : "no counter");
        EXPECT_EQ(create_port(1, "after damage"), next + 1) << "counting goes on from there";
        // The newest port stays published for the next row.
        delete_port(fPort);
        fPort = next + 1;
        delete_port(next);
    }
}

TEST_F(PortTest, LongNamesAreCut) {
    std::string longName(B_OS_NAME_LENGTH + 10, 'n');
    fPort = create_port(1, longName.c_str());
    ASSERT_GT(fPort, 0);
    port_info info;
    ASSERT_EQ(get_port_info(fPort, &info), B_OK);
    EXPECT_EQ(strlen(info.name), size_t(B_OS_NAME_LENGTH - 1));
    EXPECT_EQ(find_port(longName.substr(0, B_OS_NAME_LENGTH - 1).c_str()), fPort);
}

} // namespace

// A port round trip between two processes (write to the other's port, read
// its answer from ours) against a bare SOCK_SEQPACKET round trip between
// the same two processes, 16 bytes each way: the wall time with a core for
// each process and with one core for both, and the CPU time both processes
// spend, back to back and with a millisecond between round trips (as a
// client's requests come). With a core each, left to the scheduler, the two
// would share one core in some runs and not in others, and the two ways cost
// differently (one core: every system call of both is in the round trip's
// time; two: every wake-up of the other is).
#include "EchoProcess.h"

#include <PairedRun.h>

#include <OS.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The cores this process may use, the first two of them; -1 where only one.
struct Cores {
    int first = -1;
    int second = -1;
};

Cores AllowedCores() {
    cpu_set_t allowed;
    Cores cores;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.second < 0; cpu++) {
        if (CPU_ISSET(cpu, &allowed))
            (cores.first < 0 ? cores.first : cores.second) = cpu;
    }
    return cores;
}

void MoveTo(pid_t pid, int cpu) {
    if (cpu < 0)
        return;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(cpu, &own);
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        sched_setaffinity(pid_t(std::stol(task.path().filename())), sizeof(own), &own);
}

// Nanoseconds that every thread of the process has run, by the scheduler's
// own count.
double CpuOf(pid_t pid) {
    double total = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "schedstat");
        double ran = 0;
        if (stat >> ran)
            total += ran;
    }
    return total;
}

constexpr int32 kRoundTrips = 200;

} // namespace

int main() {
    constexpr int32 kStopCode = -1;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0)
        return 1;
    std::string suffix = std::to_string(getpid());
    std::string replyName = "pairs reply " + suffix;
    port_id reply = create_port(64, replyName.c_str());
    int status = 1;
    {
        Cores cores = AllowedCores();
        EchoProcess echo("pairs echo " + suffix, replyName, sockets[1]);
        close(sockets[1]);
        if (echo.Port() >= 0) {
            pid_t self = getpid(), other = echo.Pid();
            char payload[16] = "round trip", answer[16];
            bool failed = false;
            auto port = [&] {
                int32 code;
                failed = failed || write_port(echo.Port(), 1, payload, sizeof payload) != B_OK ||
                         read_port(reply, &code, answer, sizeof answer) != sizeof answer;
            };
            auto bare = [&] {
                failed = failed || send(sockets[0], payload, sizeof payload, 0) != sizeof payload ||
                         recv(sockets[0], answer, sizeof answer, 0) != sizeof answer;
            };
            // The CPU time of both processes per round trip, over a round of
            // them, each after pause nanoseconds (none: back to back).
            auto cpu = [&](auto& roundTrip, long pause) {
                return [&, pause] {
                    double before = CpuOf(self) + CpuOf(other);
                    for (int32 i = 0; i < kRoundTrips; i++) {
                        if (pause > 0) {
                            timespec wait = {0, pause};
                            clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
                        }
                        roundTrip();
                    }
                    return (CpuOf(self) + CpuOf(other) - before) / kRoundTrips;
                };
            };

            MoveTo(self, cores.first);
            MoveTo(other, cores.second);
            PairResult wall = RunPair(port, bare, kRoundTrips);
            PairResult busy = RunMeasuredPair(cpu(port, 0), cpu(bare, 0), 31);
            PairResult paced = RunMeasuredPair(cpu(port, 1000000), cpu(bare, 1000000), 11);
            MoveTo(other, cores.first);
            PairResult oneCore = RunPair(port, bare, kRoundTrips);
            if (!failed) {
                PrintPair("P8", "cross-process port round trip vs a bare SOCK_SEQPACKET one, wall",
                          wall, "ns", 1.5);
                PrintPair("P8", "the same, CPU time of both processes", busy, "ns", 1.5);
                PrintPair("P8", "the same, CPU time with 1 ms between round trips", paced, "ns",
                          1.5);
                if (cores.first >= 0)
                    PrintPair("P8", "the same, wall, both processes on one core", oneCore, "ns",
                              1.5);
                status = 0;
            }
            write_port(echo.Port(), kStopCode, nullptr, 0);
        }
    }
    close(sockets[0]);
    delete_port(reply);
    return status;
}

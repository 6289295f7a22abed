// A port round trip between two processes (write to the other's port, read
// its answer from ours) against a bare SOCK_SEQPACKET round trip between
// the same two processes, 16 bytes each way. Each process has a core of its
// own, as two busy processes have on a machine with cores to spare: left to
// the scheduler, they share one core in some runs and not in others, and the
// two ways cost differently (one core: every system call of both is in the
// round trip's time; two: every wake-up of the other is).
#include "EchoProcess.h"

#include <PairedRun.h>

#include <OS.h>

#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Moves this process to one of the cores it may use and answers another for
// the process it starts next (which takes it at once), or -1 when it may use
// one core only.
int SplitCores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return -1;
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; cpu++) {
        if (CPU_ISSET(cpu, &allowed))
            (first < 0 ? first : second) = cpu;
    }
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(second, &own);
    sched_setaffinity(0, sizeof(own), &own);
    return first;
}

void MoveTo(int cpu) {
    if (cpu < 0)
        return;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(cpu, &own);
    sched_setaffinity(0, sizeof(own), &own);
}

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
        int ownCore = SplitCores();
        EchoProcess echo("pairs echo " + suffix, replyName, sockets[1]);
        MoveTo(ownCore);
        close(sockets[1]);
        if (echo.Port() >= 0) {
            char payload[16] = "round trip", answer[16];
            bool failed = false;
            PairResult result = RunPair(
                [&] {
                    int32 code;
                    failed = failed ||
                             write_port(echo.Port(), 1, payload, sizeof payload) != B_OK ||
                             read_port(reply, &code, answer, sizeof answer) != sizeof answer;
                },
                [&] {
                    failed = failed ||
                             send(sockets[0], payload, sizeof payload, 0) != sizeof payload ||
                             recv(sockets[0], answer, sizeof answer, 0) != sizeof answer;
                },
                200);
            if (!failed) {
                PrintPair("P8", "cross-process port round trip vs a bare SOCK_SEQPACKET one",
                          result, "ns", 1.5);
                status = 0;
            }
            write_port(echo.Port(), kStopCode, nullptr, 0);
        }
    }
    close(sockets[0]);
    delete_port(reply);
    return status;
}

// A port round trip between two processes (write to the other's port, read
// its answer from ours) against a bare SOCK_SEQPACKET round trip between
// the same two processes, 16 bytes each way.
#include "EchoProcess.h"

#include <PairedRun.h>

#include <OS.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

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
        EchoProcess echo("pairs echo " + suffix, replyName, sockets[1]);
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

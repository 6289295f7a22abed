// port_echo: the other process of the port benchmark. Creates a port, and
// answers every message on it by writing it back to another process's port;
// given a socket, answers every packet on it with the same packet too, so
// that a port and a bare socket can be timed between the same processes.
#include <OS.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The message code that ends the echo.
constexpr int32 kStopCode = -1;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || strcmp(argv[1], "--help") == 0) {
        fprintf(argc == 2 ? stdout : stderr,
                "usage: port_echo OWN_PORT REPLY_PORT [SOCKET_FD]\n"
                "Creates the port OWN_PORT, prints \"ready\", then writes every message\n"
                "read from it back to the port REPLY_PORT (\"-\": drops it), until a\n"
                "message with code %d arrives. With SOCKET_FD, an inherited\n"
                "SOCK_SEQPACKET socket, also sends every packet read from it back on it.\n",
                int(kStopCode));
        return argc == 2 ? 0 : 64;
    }
    if (argc == 4) {
        int socket = atoi(argv[3]);
        std::thread([socket] {
            std::vector<char> packet(B_MAX_PORT_MESSAGE_SIZE);
            ssize_t size;
            while ((size = recv(socket, packet.data(), packet.size(), 0)) > 0)
                if (send(socket, packet.data(), size_t(size), 0) != size)
                    break;
        }).detach();
    }
    port_id own = create_port(64, argv[1]);
    port_id reply = strcmp(argv[2], "-") == 0 ? -1 : find_port(argv[2]);
    if (own < 0 || (reply < 0 && strcmp(argv[2], "-") != 0)) {
        fprintf(stderr, "port_echo: cannot create %s or find %s\n", argv[1], argv[2]);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    std::vector<char> buffer(B_MAX_PORT_MESSAGE_SIZE);
    while (true) {
        int32 code;
        ssize_t size = read_port(own, &code, buffer.data(), buffer.size());
        if (size < 0 || code == kStopCode)
            break;
        if (reply >= 0 && write_port(reply, code, buffer.data(), size_t(size)) != B_OK)
            break;
    }
    return 0;
}

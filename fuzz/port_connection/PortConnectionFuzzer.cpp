// Outside bytes as one client's whole connection to the port server of a
// process with two ports (ids 1 and 2 in a fresh runtime folder): requests
// one after another on one socket, as many as the bytes hold. The server
// answers each or hangs up; the connection ends once it has been quiet for
// a moment, abandoning whatever request still waits.
#include <OS.h>
#include <PortRegistry.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const port_id ports[] = {create_port(1, "one"), create_port(4, "four")};
    struct sockaddr_un address = {AF_UNIX, {}};
    BPrivate::TeamSocketPath(getpid()).copy(address.sun_path, sizeof(address.sun_path) - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ports[1] < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        __builtin_trap();
    // What does not fit the socket at once is left out.
    send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    struct pollfd entry = {fd, POLLIN, 0};
    char replies[4096];
    while (poll(&entry, 1, 2) > 0 && recv(fd, replies, sizeof(replies), 0) > 0) {
    }
    close(fd);
    return 0;
}

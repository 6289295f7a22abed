// port_peer: the other process of the cross-process port and messenger
// tests. Each role does one thing a test needs done from outside and prints
// what happened on one line of standard output.
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <ApplicationRegistry.h>
#include <PortClient.h>
#include <PortRegistry.h>
#include <PortWire.h>
#include <RuntimeDirectory.h>

#include "StreamBody.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr bigtime_t kMailboxTimeout = 250000;
constexpr uid_t kNobody = 65534;

void Usage(FILE* out) {
    fprintf(out,
            "usage: port_peer ROLE ARGS...\n"
            "  read NAME TIMEOUT        read one message from the port NAME; prints\n"
            "                           \"<result> <code> <waited microseconds>\"\n"
            "  write NAME TIMEOUT TEXT  write TEXT (code 7); prints \"<result> <waited>\"\n"
            "  series ID TEXT...        write the TEXTs (codes 1, 2...) to port ID in one\n"
            "                           series; prints each result\n"
            "  stream NAME COUNT        write COUNT messages: code i, body StreamBody(i)\n"
            "  echo OWN REPLY COUNT     create port OWN (capacity 1), print \"ready\", then\n"
            "                           write each of COUNT messages read from it back\n"
            "                           to the port REPLY with code + 1; prints \"echoed\"\n"
            "  mailbox NAME COUNT       take the mailbox of port NAME and send COUNT\n"
            "                           messages 'PEER' with \"i\" through its \"target\"\n"
            "  pointers NAME            take the mailbox of port NAME and send 'PEER' 0\n"
            "                           with a pointer field, 1 with one in a nested\n"
            "                           message, and 2 with none\n"
            "  owner NAME               create port NAME (capacity 1) holding a mailbox\n"
            "                           with a messenger to a looper of this process;\n"
            "                           prints \"ready\", then lives until stdin closes\n"
            "  again NAME TEXT          write TEXT (code 7) to the port NAME; prints the\n"
            "                           result, then again for every line on stdin\n"
            "  registered SIGNATURE     register SIGNATURE for a full port; prints\n"
            "                           \"<status> <port>\", then lives until stdin closes\n"
            "  runtime                  prints the runtime folder, or \"refused <status>\"\n"
            "  intruder NAME ID SOCKET HEX\n"
            "                           become uid/gid %d and try to find NAME, reach port\n"
            "                           ID by the port calls and the raw SOCKET, and send through\n"
            "                           the \"target\" of the flattened message HEX;\n"
            "                           exits 0 if everything was refused\n"
            "  impostor SOCKET UID [NAME]\n"
            "                           put a socket of its own at SOCKET (- for its own\n"
            "                           team socket) and, with NAME, publish a port NAME\n"
            "                           under its pid; become uid/gid UID (- to stay) before\n"
            "                           listening, print \"listening\", take connections\n"
            "                           until stdin closes, then print\n"
            "                           \"received <bytes> in <connections>\"\n",
            int(kNobody));
}

port_id FindOrComplain(const char* name) {
    port_id port = find_port(name);
    if (port < 0)
        printf("find %d\n", int(port));
    return port;
}

int Read(const char* name, bigtime_t timeout) {
    port_id port = FindOrComplain(name);
    if (port < 0)
        return 1;
    char buffer[2048];
    int32 code = 0;
    bigtime_t start = system_time();
    ssize_t result = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, timeout);
    printf("%zd %d %lld\n", result, int(code), static_cast<long long>(system_time() - start));
    return 0;
}

int Write(const char* name, bigtime_t timeout, const char* text) {
    port_id port = FindOrComplain(name);
    if (port < 0)
        return 1;
    bigtime_t start = system_time();
    status_t result = write_port_etc(port, 7, text, strlen(text), B_TIMEOUT, timeout);
    printf("%d %lld\n", int(result), static_cast<long long>(system_time() - start));
    return 0;
}

// Writes the texts to the port id in one series, code 1 for the first.
int Series(port_id port, char** texts, int count) {
    std::vector<BPrivate::PortWrite> writes;
    for (int i = 0; i < count; i++)
        writes.push_back({i + 1, texts[i], strlen(texts[i])});
    std::vector<status_t> results(writes.size());
    BPrivate::WritePortInOrder(port, writes.data(), writes.size(), results.data());
    for (size_t i = 0; i < results.size(); i++)
        printf(i == 0 ? "%d" : " %d", int(results[i]));
    printf("\n");
    return 0;
}

int Stream(const char* name, int32 count) {
    port_id port = FindOrComplain(name);
    if (port < 0)
        return 1;
    for (int32 i = 0; i < count; i++) {
        std::string body = StreamBody(i);
        status_t result = write_port(port, i, body.data(), body.size());
        if (result != B_OK) {
            printf("write %d: %d\n", int(i), int(result));
            return 1;
        }
    }
    printf("done\n");
    return 0;
}

// Takes the mailbox out of the port NAME and finds its "target".
bool TakeTarget(const char* name, BMessenger* target) {
    port_id port = FindOrComplain(name);
    if (port < 0)
        return false;
    char buffer[2048];
    int32 code;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, kMailboxTimeout);
    BMessage mailbox;
    if (size < 0 || mailbox.Unflatten(buffer, size) != B_OK ||
        mailbox.FindMessenger("target", target) != B_OK) {
        printf("mailbox %zd\n", size);
        return false;
    }
    return true;
}

int Echo(const char* own, const char* replyName, int32 count) {
    port_id port = create_port(1, own);
    printf(port < 0 ? "failed\n" : "ready\n");
    port_id reply = FindOrComplain(replyName);
    if (port < 0 || reply < 0)
        return 1;
    std::vector<char> buffer(B_MAX_PORT_MESSAGE_SIZE);
    for (int32 i = 0; i < count; i++) {
        int32 code;
        ssize_t size =
            read_port_etc(port, &code, buffer.data(), buffer.size(), B_TIMEOUT, 20000000);
        status_t status = size < 0 ? status_t(size)
                                   : write_port_etc(reply, code + 1, buffer.data(), size_t(size),
                                                    B_TIMEOUT, 20000000);
        if (status != B_OK) {
            printf("echo %d: %d\n", int(i), int(status));
            return 1;
        }
    }
    printf("echoed\n");
    return 0;
}

int Pointers(const char* name) {
    BMessenger target;
    if (!TakeTarget(name, &target))
        return 1;
    BMessage pointer('PEER');
    pointer.AddInt32("i", 0);
    pointer.AddPointer("adata", &target);
    BMessage nested('PEER');
    nested.AddInt32("i", 1);
    nested.AddMessage("act", &pointer);
    BMessage plain('PEER');
    plain.AddInt32("i", 2);
    for (const BMessage* message : {&pointer, &nested, &plain}) {
        status_t result = target.SendMessage(message, nullptr, B_INFINITE_TIMEOUT);
        if (result != B_OK) {
            printf("send: %d\n", int(result));
            return 1;
        }
    }
    printf("sent 3\n");
    return 0;
}

int Mailbox(const char* name, int32 count) {
    BMessenger target;
    if (!TakeTarget(name, &target))
        return 1;
    for (int32 i = 0; i < count; i++) {
        BMessage message('PEER');
        message.AddInt32("i", i);
        status_t result = target.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
        if (result != B_OK) {
            printf("send %d: %d\n", int(i), int(result));
            return 1;
        }
    }
    printf("sent %d\n", int(count));
    return 0;
}

// Keeps its connection to the owner between the writes.
int Again(const char* name, const char* text) {
    port_id port = FindOrComplain(name);
    if (port < 0)
        return 1;
    char line[64];
    do {
        printf("%d\n", int(write_port_etc(port, 7, text, strlen(text), B_TIMEOUT, 5000000)));
    } while (fgets(line, sizeof(line), stdin) != nullptr);
    return 0;
}

// Registers an application whose port is full, so that writes to it wait.
int Registered(const char* signature) {
    port_id port = create_port(1, "registered");
    status_t status = port < 0 ? port : write_port(port, 0, nullptr, 0);
    if (status == B_OK)
        status = BPrivate::RegisterApplication(signature, port);
    printf("%d %d\n", int(status), int(port));
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof(ignored)) > 0) {
    }
    return status == B_OK ? 0 : 1;
}

int Runtime() {
    BString path;
    status_t status = BPrivate::GetRuntimeDirectory(&path);
    if (status == B_OK)
        printf("%s\n", path.String());
    else
        printf("refused %s\n", strerror_status(status));
    return 0;
}

int Owner(const char* name) {
    BLooper* looper = new BLooper("owner");
    looper->Run();
    port_id port = create_port(1, name);
    BMessage mailbox(0);
    mailbox.AddMessenger("target", BMessenger(looper));
    std::vector<char> buffer(size_t(mailbox.FlattenedSize()));
    if (port < 0 || mailbox.Flatten(buffer.data(), ssize_t(buffer.size())) != B_OK ||
        write_port(port, 0, buffer.data(), buffer.size()) != B_OK) {
        printf("failed %d\n", int(port));
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof(ignored)) > 0) {
    }
    looper->Lock();
    looper->Quit();
    return 0;
}

// A request for the port's info straight on its owner's socket; true when
// the owner answered it.
bool RawInfoAnswered(const char* socketPath, port_id port) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath, sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return false;
    }
    using namespace BPrivate::PortWire;
    RequestHeader request = {kRequestMagic, kVersion, kInfo, port, 0, 0, 0, 0};
    ReplyHeader reply;
    bool answered = SendAll(fd, &request, sizeof(request)) && ReceiveAll(fd, &reply, sizeof(reply));
    close(fd);
    return answered;
}

bool Unhex(const char* hex, std::vector<char>* bytes) {
    size_t length = strlen(hex);
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end;
        long value = strtol(pair, &end, 16);
        if (*end != '\0')
            return false;
        bytes->push_back(char(value));
    }
    return true;
}

int Intruder(const char* name, port_id port, const char* socketPath, const char* mailboxHex) {
    std::vector<char> flat;
    BMessage mailbox;
    BMessenger messenger;
    if (!Unhex(mailboxHex, &flat) || mailbox.Unflatten(flat.data(), ssize_t(flat.size())) != B_OK ||
        mailbox.FindMessenger("target", &messenger) != B_OK) {
        printf("bad mailbox\n");
        return 2;
    }
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        printf("cannot drop privileges\n");
        return 2;
    }
    char buffer[64];
    int32 code;
    BMessage message('INTR');
    bool refused = true;
    auto report = [&](const char* what, int64 result, bool failed) {
        printf("%s %lld\n", what, static_cast<long long>(result));
        refused = refused && failed;
    };
    port_id found = find_port(name);
    report("find", found, found < 0);
    status_t written = write_port_etc(port, 1, "x", 1, B_TIMEOUT, 0);
    report("write", written, written < 0);
    ssize_t taken = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 0);
    report("read", taken, taken < 0);
    ssize_t count = port_count(port);
    report("count", count, count < 0);
    status_t sent = messenger.SendMessage(&message, nullptr, 0);
    report("send", sent, sent < 0);
    bool answered = RawInfoAnswered(socketPath, port);
    report("raw", answered, !answered);
    return refused ? 0 : 1;
}

// Serves a socket where a port owner's socket should be. The peer
// credentials a client sees are those of the listen call, so the uid is
// changed before it.
int Impostor(const char* where, const char* uid, const char* name) {
    std::string socketPath =
        strcmp(where, "-") == 0 ? BPrivate::TeamSocketPath(getpid()) : std::string(where);
    if (name != nullptr && !BPrivate::PublishPort(BPrivate::AllocatePortId(), name)) {
        printf("cannot publish %s\n", name);
        return 2;
    }
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    unlink(socketPath.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
        printf("cannot bind %s\n", socketPath.c_str());
        return 2;
    }
    if (strcmp(uid, "-") != 0) {
        uid_t other = uid_t(atoi(uid));
        if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0) {
            printf("cannot drop privileges\n");
            return 2;
        }
    }
    if (listen(listener, 16) != 0) {
        printf("cannot listen\n");
        return 2;
    }
    printf("listening\n");
    std::vector<struct pollfd> watched = {{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
    long long received = 0;
    int connections = 0;
    // Once stdin closes, what is already there is still taken: the test
    // may close it before this process had a turn.
    bool ending = false;
    while (true) {
        int ready = poll(watched.data(), watched.size(), ending ? 0 : -1);
        if (ready == 0)
            break;
        if (ready < 0)
            continue;
        if (watched[1].revents != 0) {
            int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                connections++;
                watched.push_back({connection, POLLIN, 0});
            }
        }
        for (size_t i = 2; i < watched.size(); i++) {
            if (watched[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t size = read(watched[i].fd, buffer, sizeof(buffer));
            if (size > 0) {
                received += size;
            } else {
                close(watched[i].fd);
                watched.erase(watched.begin() + ptrdiff_t(i));
                i--;
            }
        }
        char ignored[64];
        if (watched[0].revents != 0 && read(STDIN_FILENO, ignored, sizeof(ignored)) <= 0) {
            ending = true;
            watched[0].fd = -1;
        }
    }
    printf("received %lld in %d\n", received, connections);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string role = argc >= 2 ? argv[1] : "";
    if (role == "read" && argc == 4)
        return Read(argv[2], atoll(argv[3]));
    if (role == "write" && argc == 5)
        return Write(argv[2], atoll(argv[3]), argv[4]);
    if (role == "series" && argc >= 4)
        return Series(port_id(atoi(argv[2])), argv + 3, argc - 3);
    if (role == "stream" && argc == 4)
        return Stream(argv[2], atoi(argv[3]));
    if (role == "echo" && argc == 5)
        return Echo(argv[2], argv[3], atoi(argv[4]));
    if (role == "mailbox" && argc == 4)
        return Mailbox(argv[2], atoi(argv[3]));
    if (role == "pointers" && argc == 3)
        return Pointers(argv[2]);
    if (role == "again" && argc == 4)
        return Again(argv[2], argv[3]);
    if (role == "registered" && argc == 3)
        return Registered(argv[2]);
    if (role == "runtime" && argc == 2)
        return Runtime();
    if (role == "owner" && argc == 3)
        return Owner(argv[2]);
    if (role == "intruder" && argc == 6)
        return Intruder(argv[2], port_id(atoi(argv[3])), argv[4], argv[5]);
    if (role == "impostor" && (argc == 4 || argc == 5))
        return Impostor(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    Usage(stderr);
    return 64;
}

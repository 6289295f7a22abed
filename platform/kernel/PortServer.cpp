// The port server: one thread serves every client from one event loop
// (epoll). The listening socket, a wake-up descriptor and every connection
// are watched together, and a connection costs a few fields of state, not a
// thread.
//
// A request is read as its bytes come and must arrive whole within a short
// time. It is then served at once or, when it must wait for room or for a
// message, held: every change of a port wakes the loop (see
// LocalPort::SetChangeListener), which tries the held requests again in the
// order they came, until each is served, runs out of time or loses its
// client. An idle connection is closed on a timer, and first when every slot
// is taken; a client that finds no slot even then is answered
// B_PORT_OWNER_BUSY and disconnected.
//
// The loop is run by its own thread, or, while one waits, by a thread of
// this process that waits on a port call: for a message on one of its
// ports, or for another process's reply. That thread then takes what comes
// for it straight from the socket, with no hand-off between threads. One
// thread serves at a time; the loop's own thread steps aside while others
// take turns, and takes over once none has served for a moment.
//
// Every connection is checked for the user's own uid before anything is read
// from it, and every request passes PortWire::DecodeRequest before it is
// served; a client that fails either is logged and disconnected.
#include <PortServer.h>

#include <LocalPort.h>
#include <PortRegistry.h>
#include <PortTable.h>
#include <PortWire.h>

#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

using namespace PortWire;

// Bounds the descriptors and buffers a runaway peer of the same user can
// make this process hold.
constexpr int kMaxConnections = 128;
// Connections taken from the backlog in one round before the requests of
// those already taken are served: a peer that connects without end must
// not keep the loop from everything else.
constexpr int kAcceptsPerRound = 16;
// Lines a second about dropped clients; the rest are counted and told with
// the next line. A flood of bad connections must not flood standard error
// too, whose slow reader would hold the loop up.
constexpr int kRefusalLinesPerSecond = 10;
// An idle connection (a client's pooled one) is closed after this long.
constexpr bigtime_t kIdleTimeout = 30000000;
// A request is sent in one go; one that is not whole by then never will be.
constexpr bigtime_t kArrivalTimeout = 2000000;
// How long a client may take to read its reply.
constexpr bigtime_t kReplyTimeout = 10000000;
// How long to stop accepting when out of descriptors.
constexpr bigtime_t kAcceptPause = 10000;
// How long the loop's own thread leaves the loop to the threads that wait on
// port calls after the last of them stopped serving: longer costs requests
// that come while this process is busy that much delay, shorter wakes the
// thread more often while they serve.
constexpr bigtime_t kTakeOverPause = 1000;
// A deadline that has passed: the port calls answer at once.
constexpr bigtime_t kAtOnce = 0;
// How long a thread that awaits another process's answer to its request
// looks for it without sleeping: an awake peer's answer often comes sooner
// than a sleeping thread is woken (several microseconds, more on a virtual
// machine's idle CPU). The look is taken only while answers come within
// it: a peer that sleeps between requests (a paced conversation) answers
// later, and looking for it would only burn the CPU. After a look that
// missed, the next 1, 2, 4... up to kMaxLooksSkipped awaits skip it; any
// answer within the look, looked for or not, takes them up again.
constexpr bigtime_t kLookWithoutSleeping = 20;
constexpr int kMaxLooksSkipped = 64;

// Requests held, or being tried for the first time: while there are any, a
// change of a port made by another thread wakes the loop. Counted before the
// first try, so that a change made between that try and the hold is never
// missed.
std::atomic<int> sHeldRequests{0};
// Written once, before the change listener that uses it is set.
int sWakeFd = -1;
// Changes made while serving need no wake-up: the loop looks at its held
// requests again after every round of events.
thread_local bool sInLoopRound = false;
thread_local bool sLoopChangedPort = false;
// The port whose reader serves the loop while it waits, if one does: a
// change of it by another thread wakes the loop.
std::atomic<LocalPort*> sServingReaderPort{nullptr};
// The events of a reply a serving thread waits for, among the loop's own.
constexpr uint32 kReplySerial = UINT32_MAX;
// Read ahead of a request's header, so that a small request, its body
// included, takes one recv.
constexpr size_t kReadAhead = 512;
// Input kept between requests beyond this is given back.
constexpr size_t kKeptInput = 4096;
// Written once by StartPortServer before the exit handler can run.
std::string* sSocketPath = nullptr;

void WakeForChangedPort(LocalPort* port) {
    if (sInLoopRound)
        sLoopChangedPort = true;
    else if (sHeldRequests.load() > 0 || sServingReaderPort.load() == port)
        eventfd_write(sWakeFd, 1);
}

bool ClientHungUp(int fd) {
    struct pollfd entry = {fd, POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Only ever called by the one thread that runs the loop at a time.
void LogRefusal(pid_t pid, const char* reason) {
    static bigtime_t windowStart = 0;
    static int shown = 0;
    static long long unshown = 0;
    const bigtime_t now = system_time();
    if (now - windowStart >= 1000000) {
        if (unshown > 0)
            fprintf(stderr,
                    "velnor: port server: dropped %lld more clients in the second before, "
                    "not each shown\n",
                    unshown);
        windowStart = now;
        shown = 0;
        unshown = 0;
    }
    if (shown == kRefusalLinesPerSecond) {
        unshown++;
        return;
    }
    shown++;
    fprintf(stderr, "velnor: port server: dropped client %d: %s\n", int(pid), reason);
}

// A non-blocking recv or send, tried again after a signal: the bytes moved,
// 0 when the socket must be waited for, or -1 when the connection is over.
template <typename Call> ssize_t Transfer(Call call) {
    while (true) {
        ssize_t count = call();
        if (count > 0)
            return count;
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

struct Connection {
    enum class Phase {
        kIdle,      // between requests; closed at idleSince + kIdleTimeout
        kReceiving, // part of a request is in; the rest is due by deadline
        kHeld,      // a whole request waits on its port until deadline
        kSending,   // the reply is going out; it must be taken by deadline
    };

    pid_t client = -1;
    // Tells this connection's events from those of an earlier one that had
    // the same descriptor and was closed while its events were pending.
    uint32 serial = 0;
    Phase phase = Phase::kIdle;
    uint32 interest = 0; // what epoll watches for
    bigtime_t deadline = B_INFINITE_TIMEOUT;
    bigtime_t idleSince = 0;
    // Bytes read and not yet served: the request, header first, and what a
    // client sent beyond it.
    std::vector<char> input;
    size_t inputUsed = 0;
    bool decoded = false; // request holds the header at the front of input
    RequestHeader request = {};
    std::vector<char> output;
    size_t sent = 0;

    size_t RequestLength() const {
        return sizeof(RequestHeader) + (request.operation == kWrite ? request.size : 0);
    }
    const char* Body() const { return input.data() + sizeof(RequestHeader); }
};

class ServerLoop {
public:
    ServerLoop(int listener, int epoll)
        : fTeam(current_team()), fListener(listener), fEpoll(epoll) {}
    team_id Team() const { return fTeam; }
    // The loop's own thread.
    void Run();
    // Serves on the calling thread until done() or the deadline, having
    // called begin() (if given) once it serves; false, at once, when another
    // thread serves already. replyFd, if not -1, is watched too: *replied
    // tells when it can be read. A reader's port is the one it waits on: a
    // change of it wakes the loop.
    bool ServeWhile(const std::function<bool()>& done, LocalPort* readerPort, int replyFd,
                    bool* replied, bigtime_t deadline,
                    const std::function<void()>& begin = nullptr);
    void ForgetReplyFd(int fd) {
        std::lock_guard lock(fMutex);
        fReplyFds.erase(fd);
    }

private:
    using Phase = Connection::Phase;

    // Waits for the loop's events like epoll_wait; first, when looking
    // without sleeping may pay (see kLookWithoutSleeping), looks for a
    // while.
    int AwaitEvents(struct epoll_event* events, int size, int timeout, bool firstLook);
    // Learns from how long an answer to this process's request took.
    void RecordAnswer(bigtime_t took);

    void AcceptClients();
    bool EvictIdleConnection();
    // Closes a connection not yet at work (idle, or its request still
    // coming) of the peer that holds the most, when it holds more than
    // `than`; false when there is none.
    bool EvictFromGreediestPeer(int than);
    int ConnectionsOf(pid_t peer) const;
    void Handle(int fd, uint32 serial, uint32 events);
    // Reads what the client sent and serves the request once it is whole;
    // hungUp says whether the client had hung up when the bytes were seen.
    void Receive(int fd, Connection& connection, bool hungUp);
    // Takes a whole request from the input, if there is one; false when the
    // connection was dropped for it.
    bool TakeRequest(int fd, Connection& connection, bool hungUp, bool* taken);
    void BeginRequest(int fd, Connection& connection, bool hungUp);
    // Serves the request, or, when it must wait and may still, answers
    // false and leaves it be.
    bool Attempt(int fd, Connection& connection, bool final);
    void Flush(int fd, Connection& connection);
    void RetryHeldWhileChanged();
    void ServeEarlyRequests();
    void RetryHeld();
    void ExpireTimers();
    // One round: the events, then what they let go on, then the timers.
    void Process(const struct epoll_event* events, int count);
    bigtime_t NextDeadline() const;
    void SetPhase(int fd, Connection& connection, Phase phase);
    void Unhold(int fd);
    void Drop(int fd);

    const team_id fTeam;
    const int fListener;
    const int fEpoll;
    // Looks without sleeping the next awaits of an answer skip, and how many
    // skip after the next look that misses; only the serving thread uses
    // them.
    int fLooksToSkip = 0;
    int fSkipAfterMiss = 1;
    // Guards everything below, and the rounds.
    std::mutex fMutex;
    bool fServing = false;        // a waiting thread serves
    bool fOwnThreadHears = false; // the loop's own thread waits on fEpoll
    std::condition_variable fOwnThreadLeft;
    bool fOwnThreadAwaitsEnd = false; // it sleeps until a serving thread stops
    uint64 fTurnsServed = 0;          // times a waiting thread stopped serving
    std::condition_variable fServingEnded;
    bigtime_t fLastServed = 0; // when a waiting thread last stopped serving
    int fReplyFd = -1;
    bool* fReplied = nullptr;
    // Client connections of this process in fEpoll, edge-triggered: a reply
    // that comes while its thread does not serve is passed over.
    std::set<int> fReplyFds;
    std::map<int, Connection> fConnections;
    // Held connections, in the order their requests came.
    std::vector<int> fHeld;
    // Idle connections with the next request already read.
    std::vector<int> fEarly;
    bool fListening = true;
    bigtime_t fListenAgain = B_INFINITE_TIMEOUT;
    bool fReportedBusy = false;
    uint32 fLastSerial = 0;
};

uint64 EventData(int fd, uint32 serial) {
    return uint64(serial) << 32 | uint32(fd);
}

uint32 InterestOf(Connection::Phase phase) {
    switch (phase) {
    case Connection::Phase::kIdle:
    case Connection::Phase::kReceiving:
        // A hang-up is reported with the bytes, so that a request whose
        // client gave up is dropped without asking again.
        return EPOLLIN | EPOLLRDHUP;
    case Connection::Phase::kHeld:
        // Only whether the client gives up; what it may send early waits.
        return EPOLLRDHUP;
    case Connection::Phase::kSending:
        return EPOLLOUT;
    }
    return 0;
}

void ServerLoop::SetPhase(int fd, Connection& connection, Phase phase) {
    if (InterestOf(phase) != connection.interest) {
        struct epoll_event event = {};
        event.events = InterestOf(phase);
        event.data.u64 = EventData(fd, connection.serial);
        epoll_ctl(fEpoll, EPOLL_CTL_MOD, fd, &event);
        connection.interest = event.events;
    }
    if (connection.phase == Phase::kHeld && phase != Phase::kHeld)
        Unhold(fd);
    else if (connection.phase != Phase::kHeld && phase == Phase::kHeld)
        fHeld.push_back(fd);
    connection.phase = phase;
}

// Held connections are counted from before their first try (see
// BeginRequest) until they leave that phase.
void ServerLoop::Unhold(int fd) {
    fHeld.erase(std::find(fHeld.begin(), fHeld.end(), fd));
    sHeldRequests--;
}

void ServerLoop::Drop(int fd) {
    auto found = fConnections.find(fd);
    if (found == fConnections.end())
        return;
    if (found->second.phase == Phase::kHeld)
        Unhold(fd);
    close(fd);
    fConnections.erase(found);
}

// A connection whose request has come but not been read yet is not idle.
bool HasUnread(int fd) {
    int unread = 0;
    return ioctl(fd, FIONREAD, &unread) != 0 || unread > 0;
}

bool ServerLoop::EvictIdleConnection() {
    auto oldest = fConnections.end();
    for (auto it = fConnections.begin(); it != fConnections.end(); ++it) {
        if (it->second.phase == Phase::kIdle && it->second.inputUsed == 0 &&
            (oldest == fConnections.end() || it->second.idleSince < oldest->second.idleSince) &&
            !HasUnread(it->first))
            oldest = it;
    }
    if (oldest == fConnections.end())
        return false;
    Drop(oldest->first);
    return true;
}

int ServerLoop::ConnectionsOf(pid_t peer) const {
    int count = 0;
    for (const auto& [fd, connection] : fConnections)
        count += connection.client == peer ? 1 : 0;
    return count;
}

bool ServerLoop::EvictFromGreediestPeer(int than) {
    std::map<pid_t, int> counts;
    pid_t greediest = 0;
    for (const auto& [fd, connection] : fConnections) {
        if (++counts[connection.client] > counts[greediest])
            greediest = connection.client;
    }
    if (counts[greediest] <= than)
        return false;
    auto oldest = fConnections.end();
    for (auto it = fConnections.begin(); it != fConnections.end(); ++it) {
        // An idle connection with a request already in its socket is at
        // work, as for EvictIdleConnection: closing it would lose the request.
        const bool idle =
            it->second.phase == Phase::kIdle && it->second.inputUsed == 0 && !HasUnread(it->first);
        if (it->second.client == greediest && (idle || it->second.phase == Phase::kReceiving) &&
            (oldest == fConnections.end() || it->second.idleSince < oldest->second.idleSince))
            oldest = it;
    }
    if (oldest == fConnections.end())
        return false;
    LogRefusal(greediest, "its connections left no room for another peer's; one closed");
    Drop(oldest->first);
    return true;
}

void ServerLoop::AcceptClients() {
    // The rest wait in the backlog for the next round.
    for (int accepted = 0; accepted < kAcceptsPerRound; accepted++) {
        int fd = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (EvictIdleConnection())
                    continue;
                // Out of descriptors or memory: let clients wait in the
                // backlog for a moment rather than spin.
                epoll_ctl(fEpoll, EPOLL_CTL_DEL, fListener, nullptr);
                fListening = false;
                fListenAgain = system_time() + kAcceptPause;
                return;
            }
            fprintf(stderr, "velnor: port server stopped accepting: %s\n", strerror(errno));
            epoll_ctl(fEpoll, EPOLL_CTL_DEL, fListener, nullptr);
            fListening = false;
            return;
        }
        pid_t pid = 0;
        uid_t uid = 0;
        if (!GetPeer(fd, &pid, &uid) || uid != geteuid()) {
            LogRefusal(pid, "a connection of another user, refused");
            close(fd);
            continue;
        }
        // A peer that holds more than the newcomer's would gives one up: a
        // flood of half-sent requests from one process leaves the others
        // room.
        if (int(fConnections.size()) >= kMaxConnections && !EvictIdleConnection() &&
            !EvictFromGreediestPeer(ConnectionsOf(pid) + 1)) {
            // Said once per spell of overload: the clients keep trying.
            if (!fReportedBusy)
                LogRefusal(pid, "too many connections at work; answered busy");
            fReportedBusy = true;
            ReplyHeader busy = {kReplyMagic, 0, B_PORT_OWNER_BUSY, 0, 0};
            send(fd, &busy, sizeof(busy), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            continue;
        }
        fReportedBusy = false;
        // Neither 0, which the listener and the wake-up have, nor a reply's.
        if (++fLastSerial == 0 || fLastSerial == kReplySerial)
            fLastSerial = 1;
        uint32 serial = fLastSerial;
        struct epoll_event event = {};
        event.events = InterestOf(Phase::kIdle);
        event.data.u64 = EventData(fd, serial);
        if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        Connection& connection = fConnections[fd];
        connection.client = pid;
        connection.serial = serial;
        connection.interest = event.events;
        connection.idleSince = system_time();
    }
}

void ServerLoop::Handle(int fd, uint32 serial, uint32 events) {
    auto found = fConnections.find(fd);
    if (found == fConnections.end() || found->second.serial != serial)
        return;
    Connection& connection = found->second;
    switch (connection.phase) {
    case Phase::kIdle:
    case Phase::kReceiving:
        if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
            Receive(fd, connection, (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
        break;
    case Phase::kHeld:
        // The client gave up: its request is dropped, nothing taken for it.
        if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
            Drop(fd);
        break;
    case Phase::kSending:
        Flush(fd, connection);
        break;
    }
}

void ServerLoop::Receive(int fd, Connection& connection, bool hungUp) {
    while (true) {
        bool taken;
        if (!TakeRequest(fd, connection, hungUp, &taken) || taken)
            return;
        size_t needed = connection.decoded ? connection.RequestLength() : sizeof(RequestHeader);
        size_t wanted = std::max(needed - connection.inputUsed, kReadAhead);
        if (connection.input.size() < connection.inputUsed + wanted)
            connection.input.resize(connection.inputUsed + wanted);
        ssize_t count = Transfer([&] {
            return recv(fd, connection.input.data() + connection.inputUsed, wanted, MSG_DONTWAIT);
        });
        if (count <= 0) {
            if (count < 0)
                Drop(fd);
            return;
        }
        if (connection.phase == Phase::kIdle) {
            SetPhase(fd, connection, Phase::kReceiving);
            connection.deadline = system_time() + kArrivalTimeout;
        }
        connection.inputUsed += size_t(count);
    }
}

bool ServerLoop::TakeRequest(int fd, Connection& connection, bool hungUp, bool* taken) {
    *taken = false;
    if (!connection.decoded && connection.inputUsed >= sizeof(RequestHeader)) {
        memcpy(&connection.request, connection.input.data(), sizeof(RequestHeader));
        const char* reason;
        if (DecodeRequest(connection.request, &reason) != B_OK) {
            LogRefusal(connection.client, reason);
            Drop(fd);
            return false;
        }
        connection.decoded = true;
    }
    if (!connection.decoded || connection.inputUsed < connection.RequestLength())
        return true;
    *taken = true;
    BeginRequest(fd, connection, hungUp);
    return true;
}

void ServerLoop::BeginRequest(int fd, Connection& connection, bool hungUp) {
    // A client that gave up while the request was on its way (it found this
    // process stopped, say) must not have a message taken for it.
    if (hungUp) {
        Drop(fd);
        return;
    }
    connection.deadline = PortDeadline(connection.request.flags, connection.request.timeout);
    sHeldRequests++;
    if (Attempt(fd, connection, false))
        sHeldRequests--;
    else
        SetPhase(fd, connection, Phase::kHeld);
}

bool ServerLoop::Attempt(int fd, Connection& connection, bool final) {
    const RequestHeader& request = connection.request;
    ReplyHeader reply = {kReplyMagic, 0, 0, 0, 0};
    std::shared_ptr<LocalPort> port = FindLocalPort(request.port);
    PortMessage message;
    WirePortInfo wireInfo = {};
    const void* replyBody = nullptr;

    if (port == nullptr) {
        reply.result = B_BAD_PORT_ID;
    } else {
        switch (request.operation) {
        case kWrite:
            reply.result = port->Put(request.code, connection.Body(), request.size, kAtOnce,
                                     connection.client);
            break;
        case kRead:
            reply.result = port->Take(&message, kAtOnce);
            if (reply.result == B_OK) {
                reply.code = message.code;
                reply.size = uint32(std::min<size_t>(message.body.size(), request.size));
                reply.result = reply.size;
                replyBody = message.body.data();
            }
            break;
        case kBufferSize:
            reply.result = port->PeekSize(kAtOnce);
            break;
        case kCount:
            reply.result = port->Count();
            break;
        case kInfo: {
            port_info info;
            bool closed;
            port->GetInfo(&info, &closed);
            wireInfo = {
                info.port, info.team, info.capacity, info.queue_count, closed ? kPortClosed : 0,
                {}};
            memcpy(wireInfo.name, info.name, sizeof(wireInfo.name));
            reply.size = sizeof(wireInfo);
            replyBody = &wireInfo;
            break;
        }
        case kClose:
            reply.result = port->Close();
            break;
        }
    }
    bool timeLeft =
        connection.deadline == B_INFINITE_TIMEOUT || system_time() < connection.deadline;
    if (reply.result == B_TIMED_OUT && OperationWaits(request.operation) && !final && timeLeft)
        return false;

    connection.output.resize(sizeof(reply) + reply.size);
    memcpy(connection.output.data(), &reply, sizeof(reply));
    if (reply.size > 0)
        memcpy(connection.output.data() + sizeof(reply), replyBody, reply.size);
    // What came after the request stays for the next one.
    size_t served = connection.RequestLength();
    connection.inputUsed -= served;
    memmove(connection.input.data(), connection.input.data() + served, connection.inputUsed);
    connection.decoded = false;
    if (connection.input.capacity() > kKeptInput && connection.inputUsed <= kKeptInput) {
        connection.input.resize(connection.inputUsed);
        connection.input.shrink_to_fit();
    }
    connection.sent = 0;
    connection.deadline = system_time() + kReplyTimeout;
    Flush(fd, connection);
    return true;
}

void ServerLoop::Flush(int fd, Connection& connection) {
    while (connection.sent < connection.output.size()) {
        ssize_t count = Transfer([&] {
            return send(fd, connection.output.data() + connection.sent,
                        connection.output.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (count < 0) {
            Drop(fd);
            return;
        }
        if (count == 0) {
            // Only a reply that does not fit the socket at once waits for it.
            SetPhase(fd, connection, Phase::kSending);
            return;
        }
        connection.sent += size_t(count);
    }
    if (connection.output.capacity() > kKeptInput)
        std::vector<char>().swap(connection.output);
    connection.output.clear();
    connection.sent = 0;
    connection.idleSince = system_time();
    SetPhase(fd, connection, Phase::kIdle);
    // A client that sent its next request early is served from what was
    // read, once this round of events is done.
    if (connection.inputUsed > 0)
        fEarly.push_back(fd);
}

// One request each a round, so that a client that keeps sending cannot keep
// the loop from the others.
void ServerLoop::ServeEarlyRequests() {
    std::vector<int> early;
    early.swap(fEarly);
    for (int fd : early) {
        auto found = fConnections.find(fd);
        // Whether the client hung up since its bytes came must be asked.
        if (found != fConnections.end() && found->second.phase == Phase::kIdle)
            Receive(fd, found->second, ClientHungUp(fd));
    }
}

void ServerLoop::RetryHeld() {
    // A copy: a served request leaves the list.
    std::vector<int> held = fHeld;
    for (int fd : held) {
        auto found = fConnections.find(fd);
        if (found != fConnections.end() && found->second.phase == Phase::kHeld)
            Attempt(fd, found->second, false);
    }
}

// Serving one held request may let another go on (a write lets a read be
// served), so they are tried until a round changes nothing.
void ServerLoop::RetryHeldWhileChanged() {
    while (sLoopChangedPort) {
        sLoopChangedPort = false;
        if (!fHeld.empty())
            RetryHeld();
    }
}

void ServerLoop::ExpireTimers() {
    bigtime_t now = system_time();
    if (!fListening && fListenAgain != B_INFINITE_TIMEOUT && now >= fListenAgain) {
        struct epoll_event event = {};
        event.events = EPOLLIN;
        event.data.u64 = EventData(fListener, 0);
        fListening = epoll_ctl(fEpoll, EPOLL_CTL_ADD, fListener, &event) == 0;
        fListenAgain = fListening ? B_INFINITE_TIMEOUT : now + kAcceptPause;
    }
    std::vector<int> expired;
    for (auto& [fd, connection] : fConnections) {
        bigtime_t due = connection.phase == Phase::kIdle ? connection.idleSince + kIdleTimeout
                                                         : connection.deadline;
        if (due != B_INFINITE_TIMEOUT && now >= due)
            expired.push_back(fd);
    }
    for (int fd : expired) {
        auto found = fConnections.find(fd);
        if (found == fConnections.end())
            continue;
        Connection& connection = found->second;
        switch (connection.phase) {
        case Phase::kIdle:
            Drop(fd);
            break;
        case Phase::kReceiving:
            LogRefusal(connection.client, "request not whole in time");
            Drop(fd);
            break;
        case Phase::kSending:
            LogRefusal(connection.client, "reply not taken in time");
            Drop(fd);
            break;
        case Phase::kHeld:
            Attempt(fd, connection, true);
            break;
        }
    }
}

bigtime_t ServerLoop::NextDeadline() const {
    if (!fEarly.empty())
        return 0;
    bigtime_t next = fListening ? B_INFINITE_TIMEOUT : fListenAgain;
    for (const auto& [fd, connection] : fConnections) {
        bigtime_t due = connection.phase == Phase::kIdle ? connection.idleSince + kIdleTimeout
                                                         : connection.deadline;
        next = std::min(next, due);
    }
    return next;
}

// Milliseconds until the deadline, for epoll_wait; -1 for none. Rounded up,
// so that the loop never wakes just before a deadline.
int TimeoutUntil(bigtime_t deadline) {
    if (deadline == B_INFINITE_TIMEOUT)
        return -1;
    bigtime_t left = deadline - system_time();
    return left <= 0 ? 0 : int(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
}

void ServerLoop::Process(const struct epoll_event* events, int count) {
    sInLoopRound = true;
    bool changed = false;
    for (int i = 0; i < count; i++) {
        int fd = int(uint32(events[i].data.u64));
        uint32 serial = uint32(events[i].data.u64 >> 32);
        if (serial == kReplySerial) {
            // The reply of a thread that does not serve is its own business.
            if (fd == fReplyFd)
                *fReplied = true;
        } else if (fd == fListener) {
            AcceptClients();
        } else if (fd == sWakeFd) {
            eventfd_t ignored;
            eventfd_read(sWakeFd, &ignored);
            changed = true;
        } else {
            Handle(fd, serial, events[i].events);
        }
    }
    if (changed)
        RetryHeld();
    ExpireTimers();
    RetryHeldWhileChanged();
    ServeEarlyRequests();
    RetryHeldWhileChanged();
    sInLoopRound = false;
}

// The loop's own thread: it serves while no waiting thread does, and keeps
// out of the loop while they take turns, so that nothing wakes it then but
// a look every kTakeOverPause at most, and nothing at all while one thread
// serves throughout (a looper waiting long for its next message). A look
// that finds nobody serving a pause after the last one takes over at once:
// waiting out another pause from the latest turn's end would cost a second
// wake-up whenever turns stop for a little more than a pause.
void ServerLoop::Run() {
    struct epoll_event events[64];
    std::unique_lock lock(fMutex);
    // The turn that served at the last look, if one did.
    bool servingSeen = false;
    uint64 turnsSeen = 0;
    // Whether a pause has passed since the thread last served or was told
    // that a turn ended.
    bool paused = false;
    auto waitPause = [&](bigtime_t from) {
        paused = true;
        fServingEnded.wait_until(lock, std::chrono::steady_clock::time_point(
                                           std::chrono::microseconds(from + kTakeOverPause)));
    };
    while (true) {
        fOwnThreadLeft.notify_all();
        if (fServing) {
            if (servingSeen && fTurnsServed == turnsSeen) {
                // The turn seen at the last look goes on: it says when it
                // ends. Threads that take turns quickly are not asked to,
                // nor one that just took over from this thread.
                fOwnThreadAwaitsEnd = true;
                fServingEnded.wait(lock, [this] { return !fOwnThreadAwaitsEnd; });
                servingSeen = false;
                paused = false;
                continue;
            }
            servingSeen = true;
            turnsSeen = fTurnsServed;
            waitPause(system_time());
            continue;
        }
        servingSeen = false;
        if (!paused && system_time() < fLastServed + kTakeOverPause) {
            waitPause(fLastServed);
            continue;
        }
        paused = false;
        fOwnThreadHears = true;
        int timeout = TimeoutUntil(NextDeadline());
        lock.unlock();
        int count = epoll_wait(fEpoll, events, 64, timeout);
        int error = errno;
        lock.lock();
        fOwnThreadHears = false;
        if (count < 0 && error != EINTR) {
            // Waiting threads still serve in turn.
            fprintf(stderr, "velnor: port server stopped: %s\n", strerror(error));
            fOwnThreadLeft.notify_all();
            return;
        }
        Process(events, std::max(count, 0));
    }
}

bool ServerLoop::ServeWhile(const std::function<bool()>& done, LocalPort* readerPort, int replyFd,
                            bool* replied, bigtime_t deadline, const std::function<void()>& begin) {
    {
        std::unique_lock lock(fMutex);
        if (fServing || sInLoopRound)
            return false;
        fServing = true;
        // Before done() is first asked, so that no change after it is missed.
        sServingReaderPort.store(readerPort);
        // Only one thread may wait on the loop's descriptors: the loop's own
        // thread finishes its round and steps aside first.
        if (fOwnThreadHears) {
            eventfd_write(sWakeFd, 1);
            while (fOwnThreadHears)
                fOwnThreadLeft.wait(lock);
        }
        fReplyFd = replyFd;
        fReplied = replied;
        if (replyFd >= 0 && fReplyFds.count(replyFd) == 0) {
            struct epoll_event event = {};
            event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            event.data.u64 = EventData(replyFd, kReplySerial);
            if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, replyFd, &event) == 0)
                fReplyFds.insert(replyFd);
        }
    }
    // Only this thread hears the loop's descriptors now, so no edge of a
    // reply to what begin() sends goes unheard.
    if (begin)
        begin();
    struct epoll_event events[64];
    const bigtime_t start = system_time();
    // Only an answer to what this thread sent comes from a process that is
    // awake now; a reader's message may come from one that sleeps, whose
    // wake-up takes longer than the look.
    bool firstLook = replyFd >= 0;
    while (!done() && (deadline == B_INFINITE_TIMEOUT || system_time() < deadline)) {
        int timeout;
        {
            std::lock_guard lock(fMutex);
            timeout = TimeoutUntil(std::min(deadline, NextDeadline()));
        }
        int count = AwaitEvents(events, 64, timeout, firstLook);
        firstLook = false;
        if (count < 0 && errno != EINTR)
            break;
        std::lock_guard lock(fMutex);
        Process(events, std::max(count, 0));
    }
    if (replyFd >= 0 && *replied)
        RecordAnswer(system_time() - start);
    std::lock_guard lock(fMutex);
    sServingReaderPort.store(nullptr);
    fServing = false;
    fReplyFd = -1;
    fReplied = nullptr;
    fLastServed = system_time();
    fTurnsServed++;
    if (fOwnThreadAwaitsEnd) {
        fOwnThreadAwaitsEnd = false;
        fServingEnded.notify_one();
    }
    return true;
}

int ServerLoop::AwaitEvents(struct epoll_event* events, int size, int timeout, bool firstLook) {
    if (firstLook && timeout != 0 && fLooksToSkip == 0) {
        const bigtime_t until = system_time() + kLookWithoutSleeping;
        do {
            int count = epoll_wait(fEpoll, events, size, 0);
            if (count != 0)
                return count;
            // The other process may be waiting for this very CPU: on one
            // core, handing it over this way costs less than sleeping.
            sched_yield();
        } while (system_time() < until);
    }
    return epoll_wait(fEpoll, events, size, timeout);
}

void ServerLoop::RecordAnswer(bigtime_t took) {
    if (took <= kLookWithoutSleeping) {
        fLooksToSkip = 0;
        fSkipAfterMiss = 1;
    } else if (fLooksToSkip > 0) {
        fLooksToSkip--;
    } else {
        fLooksToSkip = fSkipAfterMiss;
        fSkipAfterMiss = std::min(2 * fSkipAfterMiss, kMaxLooksSkipped);
    }
}

// Never destroyed: the loop runs until the process ends.
std::atomic<ServerLoop*> sLoop{nullptr};

// The loop of this process: a child forked without exec has its parent's
// descriptors and must not serve them.
ServerLoop* OwnLoop() {
    ServerLoop* loop = sLoop.load();
    return loop != nullptr && loop->Team() == current_team() ? loop : nullptr;
}

void ServeWhileReading(LocalPort* port, bigtime_t deadline) {
    if (ServerLoop* loop = OwnLoop())
        loop->ServeWhile([port] { return port->Ready(); }, port, -1, nullptr, deadline);
}

void RemoveTracesAtExit() {
    for (port_id id : LocalPortIds())
        UnpublishPort(id);
    if (sSocketPath != nullptr)
        unlink(sSocketPath->c_str());
}

// The loop's descriptors: the listener, the wake-up, and epoll watching
// both. False when any cannot be made.
bool PrepareLoop(int listener, int* epoll) {
    sWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    *epoll = epoll_create1(EPOLL_CLOEXEC);
    if (sWakeFd < 0 || *epoll < 0)
        return false;
    struct epoll_event event = {};
    event.events = EPOLLIN;
    event.data.u64 = EventData(listener, 0);
    if (epoll_ctl(*epoll, EPOLL_CTL_ADD, listener, &event) != 0)
        return false;
    event.data.u64 = EventData(sWakeFd, 0);
    return epoll_ctl(*epoll, EPOLL_CTL_ADD, sWakeFd, &event) == 0;
}

status_t Listen() {
    std::string path = TeamSocketPath(getpid());
    if (path.empty())
        return B_PERMISSION_DENIED;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "velnor: socket path too long: %s\n", path.c_str());
        return B_NAME_TOO_LONG;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);

    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return B_ERROR;
    // A socket left by an earlier process that had our pid.
    unlink(path.c_str());
    int epoll = -1;
    if (bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listener, SOMAXCONN) != 0 ||
        !PrepareLoop(listener, &epoll)) {
        fprintf(stderr, "velnor: cannot serve ports on %s: %s\n", path.c_str(), strerror(errno));
        close(listener);
        if (epoll >= 0)
            close(epoll);
        unlink(path.c_str());
        return B_ERROR;
    }
    LocalPort::SetChangeListener(WakeForChangedPort);
    sSocketPath = new std::string(path);
    atexit(RemoveTracesAtExit);
    SweepStaleRegistryEntries();
    ServerLoop* loop = new ServerLoop(listener, epoll);
    sLoop.store(loop);
    std::thread([loop] { loop->Run(); }).detach();
    LocalPort::SetWaitServer(ServeWhileReading);
    return B_OK;
}

} // namespace

status_t StartPortServer() {
    static const status_t status = Listen();
    return status;
}

bool ServeWhileAwaiting(int fd, bigtime_t deadline, const std::function<bool()>& send) {
    ServerLoop* loop = OwnLoop();
    if (loop == nullptr)
        return false;
    bool replied = false;
    bool sent = false;
    return loop->ServeWhile([&] { return replied || !sent; }, nullptr, fd, &replied, deadline,
                            [&] { sent = send(); });
}

void ForgetConnection(int fd) {
    if (ServerLoop* loop = OwnLoop())
        loop->ForgetReplyFd(fd);
}

} // namespace BPrivate

#include <SessionScope.h>

#include <SdBus.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace BPrivate {

namespace {

constexpr uint64_t kCallTimeout = 2000000; // microseconds
// How long the program waits for its scope at most; the manager's job to
// start a scope runs at once, so this is only reached when it is stuck.
constexpr auto kJobDeadline = std::chrono::seconds(2);
// Unit names have at most 255 bytes; the program's part is kept well below.
constexpr size_t kMaxProgramPart = 160;

constexpr char kManager[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";

// The scope's unit name: the program's file name with every byte outside
// [A-Za-z0-9:_.] (and a leading dot) escaped as \xNN, as systemd escapes
// unit names; "-" too, since it separates the name's parts.
std::string ScopeNameFor(const std::string& program, pid_t pid) {
    const size_t slash = program.rfind('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    std::string escaped;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                           (c == '.' && !escaped.empty());
        if (plain) {
            escaped += c;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            escaped += code;
        }
        if (escaped.size() >= kMaxProgramPart)
            break;
    }
    return "app-velnor-" + escaped + "-" + std::to_string(pid) + ".scope";
}

struct JobWait {
    const SdBus* sd;
    std::string job;
    bool done = false;
};

int OnJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* wait = static_cast<JobWait*>(userdata);
    uint32_t id = 0;
    const char* path = nullptr;
    const char* unit = nullptr;
    const char* result = nullptr;
    if (wait->sd->message_read(message, "uoss", &id, &path, &unit, &result) >= 0 &&
        path != nullptr && wait->job == path)
        wait->done = true;
    return 0;
}

// Owns what one request to the manager needs, and frees it.
class ScopeRequest {
public:
    explicit ScopeRequest(const SdBus* sd) : fSd(sd) {}
    ~ScopeRequest() {
        if (fCall != nullptr)
            fSd->message_unref(fCall);
        if (fReply != nullptr)
            fSd->message_unref(fReply);
        fSd->error_free(&fError);
    }
    ScopeRequest(const ScopeRequest&) = delete;
    ScopeRequest& operator=(const ScopeRequest&) = delete;

    // Asks for the scope; negative when the call failed or the manager
    // refused.
    int Send(sd_bus* bus, pid_t pid, const std::string& program) {
        const std::string unit = ScopeNameFor(program, pid);
        int result = fSd->message_new_method_call(bus, &fCall, kManager, kManagerPath,
                                                  kManagerInterface, "StartTransientUnit");
        if (result >= 0)
            result = fSd->message_append(fCall, "ss", unit.c_str(), "fail");
        if (result >= 0)
            result = fSd->message_open_container(fCall, 'a', "(sv)");
        if (result >= 0)
            result = fSd->message_append(fCall, "(sv)", "Description", "s", program.c_str());
        if (result >= 0)
            result =
                fSd->message_append(fCall, "(sv)", "PIDs", "au", 1, static_cast<uint32_t>(pid));
        if (result >= 0)
            result = fSd->message_append(fCall, "(sv)", "Slice", "s", "app.slice");
        if (result >= 0)
            result = fSd->message_append(fCall, "(sv)", "CollectMode", "s", "inactive-or-failed");
        if (result >= 0)
            result = fSd->message_close_container(fCall);
        if (result >= 0)
            result = fSd->message_append(fCall, "a(sa(sv))", 0);
        if (result >= 0)
            result = fSd->call(bus, fCall, kCallTimeout, &fError, &fReply);
        return result;
    }
    // The job that makes the scope, once Send succeeded; empty when the
    // reply names none.
    std::string Job() const {
        const char* job = nullptr;
        if (fSd->message_read(fReply, "o", &job) < 0 || job == nullptr)
            return std::string();
        return job;
    }

private:
    const SdBus* fSd;
    sd_bus_message* fCall = nullptr;
    sd_bus_message* fReply = nullptr;
    // SD_BUS_ERROR_NULL, without the C compound literal that clang refuses in C++.
    sd_bus_error fError = {};
};

// The connection to the session bus, with its match for the manager's job
// signals, held from one scope to the next: opening it and making the match
// take round trips that a launch, which holds its program until the scope
// is there, should pay once.
class ManagerConnection {
public:
    explicit ManagerConnection(const SdBus* sd) : fSd(sd) { fWait.sd = sd; }

    bool Reachable() {
        std::lock_guard<std::mutex> lock(fLock);
        return OpenLocked();
    }

    bool StartScope(pid_t pid, const std::string& program) {
        std::lock_guard<std::mutex> lock(fLock);
        // A connection held from before may have gone with its bus (one
        // started again since): it is made again, once.
        for (int attempt = 0; attempt < 2; attempt++) {
            if (!OpenLocked())
                return false;
            ScopeRequest request(fSd);
            if (request.Send(fBus, pid, program) >= 0) {
                fWait.job = request.Job();
                fWait.done = false;
                const bool made = !fWait.job.empty() && WaitForJobLocked();
                fWait.job.clear();
                return made;
            }
            if (fSd->is_open(fBus) > 0)
                return false;
            CloseLocked();
        }
        return false;
    }

private:
    bool OpenLocked() {
        if (fBus != nullptr)
            return true;
        // The job's end is announced as a signal; the match is in place
        // before any job is asked for.
        if (fSd->open_user(&fBus) < 0) {
            fBus = nullptr;
            return false;
        }
        if (fSd->match_signal(fBus, &fSlot, kManager, kManagerPath, kManagerInterface, "JobRemoved",
                              OnJobRemoved, &fWait) < 0) {
            CloseLocked();
            return false;
        }
        return true;
    }

    void CloseLocked() {
        if (fSlot != nullptr)
            fSd->slot_unref(fSlot);
        fSlot = nullptr;
        if (fBus != nullptr)
            fSd->flush_close_unref(fBus);
        fBus = nullptr;
    }

    // The signals of other jobs (and of earlier ones) are read and passed
    // over on the way.
    bool WaitForJobLocked() {
        const auto deadline = std::chrono::steady_clock::now() + kJobDeadline;
        while (!fWait.done) {
            const int processed = fSd->process(fBus, nullptr);
            if (processed < 0) {
                CloseLocked();
                return false;
            }
            if (processed > 0)
                continue;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return false;
            const auto microseconds =
                std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            if (fSd->wait(fBus, static_cast<uint64_t>(microseconds)) < 0) {
                CloseLocked();
                return false;
            }
        }
        return true;
    }

    const SdBus* fSd;
    std::mutex fLock;
    sd_bus* fBus = nullptr;
    sd_bus_slot* fSlot = nullptr;
    JobWait fWait;
};

// Never destroyed: the connection is held until the process ends. NULL
// without sd-bus.
ManagerConnection* Connection() {
    static ManagerConnection* const sConnection = [] {
        const SdBus* sd = LoadSdBus();
        return sd != nullptr ? new ManagerConnection(sd) : nullptr;
    }();
    return sConnection;
}

} // namespace

bool SessionBusReachable() {
    ManagerConnection* connection = Connection();
    return connection != nullptr && connection->Reachable();
}

bool MoveIntoScope(pid_t pid, const std::string& program) {
    ManagerConnection* connection = Connection();
    return connection != nullptr && connection->StartScope(pid, program);
}

} // namespace BPrivate

#include <SessionScope.h>

#include <SdBus.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
class ManagerRequest {
public:
    explicit ManagerRequest(const SdBus* sd) : fSd(sd) {}
    ~ManagerRequest() {
        if (fSlot != nullptr)
            fSd->slot_unref(fSlot);
        if (fCall != nullptr)
            fSd->message_unref(fCall);
        if (fReply != nullptr)
            fSd->message_unref(fReply);
        fSd->error_free(&fError);
        if (fBus != nullptr)
            fSd->flush_close_unref(fBus);
    }
    ManagerRequest(const ManagerRequest&) = delete;
    ManagerRequest& operator=(const ManagerRequest&) = delete;

    bool StartScope(pid_t pid, const std::string& program) {
        const std::string unit = ScopeNameFor(program, pid);
        fWait.sd = fSd;
        // The job's end is announced as a signal; the match is in place
        // before the job can end.
        if (fSd->open_user(&fBus) < 0 ||
            fSd->match_signal(fBus, &fSlot, kManager, kManagerPath, kManagerInterface, "JobRemoved",
                              OnJobRemoved, &fWait) < 0 ||
            fSd->message_new_method_call(fBus, &fCall, kManager, kManagerPath, kManagerInterface,
                                         "StartTransientUnit") < 0 ||
            fSd->message_append(fCall, "ss", unit.c_str(), "fail") < 0 ||
            fSd->message_open_container(fCall, 'a', "(sv)") < 0 ||
            fSd->message_append(fCall, "(sv)", "Description", "s", program.c_str()) < 0 ||
            fSd->message_append(fCall, "(sv)", "PIDs", "au", 1, static_cast<uint32_t>(pid)) < 0 ||
            fSd->message_append(fCall, "(sv)", "Slice", "s", "app.slice") < 0 ||
            fSd->message_append(fCall, "(sv)", "CollectMode", "s", "inactive-or-failed") < 0 ||
            fSd->message_close_container(fCall) < 0 ||
            fSd->message_append(fCall, "a(sa(sv))", 0) < 0 ||
            fSd->call(fBus, fCall, kCallTimeout, &fError, &fReply) < 0)
            return false;
        const char* job = nullptr;
        if (fSd->message_read(fReply, "o", &job) < 0 || job == nullptr)
            return false;
        fWait.job = job;
        return WaitForJob();
    }

private:
    bool WaitForJob() {
        const auto deadline = std::chrono::steady_clock::now() + kJobDeadline;
        while (!fWait.done) {
            const int processed = fSd->process(fBus, nullptr);
            if (processed < 0)
                return false;
            if (processed > 0)
                continue;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return false;
            const auto microseconds =
                std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            if (fSd->wait(fBus, static_cast<uint64_t>(microseconds)) < 0)
                return false;
        }
        return true;
    }

    const SdBus* fSd;
    sd_bus* fBus = nullptr;
    sd_bus_slot* fSlot = nullptr;
    sd_bus_message* fCall = nullptr;
    sd_bus_message* fReply = nullptr;
    // SD_BUS_ERROR_NULL, without the C compound literal that clang refuses in C++.
    sd_bus_error fError = {};
    JobWait fWait;
};

} // namespace

bool MoveIntoScope(pid_t pid, const std::string& program) {
    const SdBus* sd = LoadSdBus();
    if (sd == nullptr)
        return false;
    ManagerRequest request(sd);
    return request.StartScope(pid, program);
}

} // namespace BPrivate

#include <FocusSources.h>
#include <FocusTracker.h>

#include <Notices.h>
#include <PlatformModule.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace BPrivate {

namespace {

// A desktop that went away (or was not there yet) is asked again this often.
constexpr int kRetryMs = 2000;

// The last window, published so that a reader never waits on the writer:
// a sequence lock over words that are each atomic. A reader that reads a
// word of a write in progress synchronises with that write, so it sees the
// sequence made odd and reads again.
class PublishedWindow {
public:
    PublishedWindow() { Store(ActiveWindow()); }

    // One writer only: the tracker's thread.
    void Store(const ActiveWindow& window) {
        uint64 words[kWords] = {};
        std::memcpy(words, &window, sizeof window);
        const uint32 sequence = fSequence.load(std::memory_order_relaxed);
        fSequence.store(sequence + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < kWords; i++)
            fWords[i].store(words[i], std::memory_order_release);
        fSequence.store(sequence + 2, std::memory_order_release);
    }

    void Load(ActiveWindow* window) const {
        uint64 words[kWords];
        while (true) {
            const uint32 before = fSequence.load(std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;
            for (size_t i = 0; i < kWords; i++)
                words[i] = fWords[i].load(std::memory_order_acquire);
            if (fSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        std::memcpy(window, words, sizeof *window);
    }

private:
    static constexpr size_t kWords = (sizeof(ActiveWindow) + 7) / 8;
    std::atomic<uint32> fSequence{0};
    std::atomic<uint64> fWords[kWords];
};

class FocusTracker : public FocusSink {
public:
    // The thread reports notices until the destructor has joined it.
    FocusTracker() { PrepareNotices(); }

    ~FocusTracker() override { Stop(); }

    FocusTracker(const FocusTracker&) = delete;
    FocusTracker& operator=(const FocusTracker&) = delete;

    void Start() {
        std::call_once(fStarted, [this] {
            fStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (fStopFd >= 0)
                fThread = std::thread([this] { Follow(); });
        });
    }

    void WindowActivated(const ActiveWindow& window) override {
        ActiveWindow last;
        fWindow.Load(&last);
        const bool changed = std::strcmp(last.appId, window.appId) != 0 ||
                             std::strcmp(last.title, window.title) != 0 || last.pid != window.pid;
        if (changed)
            fWindow.Store(window);
        // The source is named once it has told something (and after that is
        // published), so that a name means the window is the desktop's answer.
        fSourceName.store(fRunningName, std::memory_order_release);
        if (!changed)
            return;
        BMessage notice(B_NOTICE_APP_ACTIVATED);
        notice.AddString("signature", window.appId);
        notice.AddString("title", window.title);
        notice.AddString("source", fRunningName);
        ReportNotice(notice);
    }

    bool Last(ActiveWindow* window) const {
        fWindow.Load(window);
        return window->appId[0] != '\0';
    }

    const char* SourceName() const { return fSourceName.load(std::memory_order_acquire); }

private:
    void Stop() {
        if (!fThread.joinable())
            return;
        const uint64 one = 1;
        if (write(fStopFd, &one, sizeof one) < 0)
            std::abort(); // an eventfd write fails only when misused
        fThread.join();
        close(fStopFd);
    }

    // Asks the desktops in turn; one that answers is followed until it goes
    // away, then all are asked again.
    void Follow() {
        while (true) {
            std::unique_ptr<FocusSource> source = OpenFocusSource();
            if (source != nullptr) {
                fRunningName = source->Name();
                const bool stopped = source->Run(fStopFd, this);
                fRunningName = "";
                WindowActivated(ActiveWindow());
                if (stopped)
                    return;
            }
            pollfd stop = {fStopFd, POLLIN, 0};
            const int ready = poll(&stop, 1, kRetryMs);
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return;
        }
    }

    std::once_flag fStarted;
    int fStopFd = -1;
    std::thread fThread;
    PublishedWindow fWindow;
    // The source running, known to the tracker's thread only.
    const char* fRunningName = "";
    std::atomic<const char*> fSourceName{""};
};

// Built on first use, so that no global constructor runs in an add-on.
FocusTracker& Tracker() {
    static FocusTracker tracker;
    return tracker;
}

// Cuts text to fit size - 1 bytes without splitting a UTF-8 sequence.
void CopyCut(std::string_view text, char* into, size_t size) {
    size_t length = std::min(text.size(), size - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
            length--;
    std::memcpy(into, text.data(), length);
    into[length] = '\0';
}

} // namespace

std::unique_ptr<FocusSource> OpenFocusSource() {
    using Open = FocusSource* (*)();
    static const Open open = [] {
        void* module = OpenPlatformModule("libvelnor_focus.so");
        return module != nullptr ? reinterpret_cast<Open>(dlsym(module, "velnor_focus_open"))
                                 : nullptr;
    }();
    return std::unique_ptr<FocusSource>(open != nullptr ? open() : nullptr);
}

void StartFocusTracker() {
    Tracker().Start();
}

bool LastActiveWindow(ActiveWindow* window) {
    return Tracker().Last(window);
}

const char* FocusSourceName() {
    return Tracker().SourceName();
}

ActiveWindow MakeActiveWindow(std::string_view appId, std::string_view title, int32 pid) {
    ActiveWindow window;
    // A NUL inside would make the text end early; what follows it is lost.
    CopyCut(appId.substr(0, appId.find('\0')), window.appId, sizeof window.appId);
    CopyCut(title.substr(0, title.find('\0')), window.title, sizeof window.title);
    window.pid = window.appId[0] != '\0' ? pid : -1;
    return window;
}

WaitResult WaitForDescriptor(int fd, short events, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    while (true) {
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            return WaitResult::kStopped;
        return ready == 0 ? WaitResult::kTimedOut : WaitResult::kReady;
    }
}

} // namespace BPrivate

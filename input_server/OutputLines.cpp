#include "OutputLines.h"

#include "FatalSignals.h"

#include <MessageJson.h>
#include <Notices.h>

#include <cerrno>
#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace {

// Gathered lines are written once they fill this much: few writes, and a
// reader sees output while a long script still runs.
constexpr size_t kWriteSize = 64 * 1024;

// The lines the fatal-signal handler writes, and the handlers it replaced,
// which it hands the signal on to. Installed once: a second install would
// hand on to itself.
std::atomic<OutputLines*> sActive{nullptr};
FatalSignals::Actions sPrevious;
std::once_flag sInstalled;

} // namespace

OutputLines::OutputLines(int fd, Form form)
    : fFd(fd), fReadable(form == Form::Readable ? std::make_unique<ReadableEvents>() : nullptr) {
    fGathered.reserve(kWriteSize + 1024);
    sActive.store(this);
    std::call_once(sInstalled,
                   [] { FatalSignals::Install(&OutputLines::OnFatalSignal, sPrevious); });
    BPrivate::SetNoticeHook(&OutputLines::NoticeHook, this);
}

OutputLines::~OutputLines() {
    BPrivate::SetNoticeHook(nullptr, nullptr);
    Flush();
    sActive.store(nullptr);
}

// Only calls that are safe in a signal handler: the lines, when no thread is
// changing them (the crash may be in that very change), then the handlers
// before this one.
void OutputLines::OnFatalSignal(int signal) {
    int savedErrno = errno;
    OutputLines* output = sActive.load();
    if (output != nullptr && !output->fGatheredBusy.exchange(true, std::memory_order_acquire)) {
        output->WriteGathered();
        output->GiveGathered();
    }
    FatalSignals::HandOn(signal, sPrevious);
    errno = savedErrno;
}

// Only the signal handler holds it otherwise, and only until it has
// written the lines, after which the process ends.
void OutputLines::TakeGathered() {
    while (fGatheredBusy.exchange(true, std::memory_order_acquire))
        sched_yield();
}

void OutputLines::GiveGathered() {
    fGatheredBusy.store(false, std::memory_order_release);
}

void OutputLines::NoticeHook(const BMessage& notice, void* cookie) {
    static_cast<OutputLines*>(cookie)->Notice(notice);
}

// Applications cannot tell a synthesized event from another, so neither
// does the line.
void OutputLines::Event(const BMessage& event, bool) {
    std::lock_guard<std::mutex> hold(fLock);
    TakeGathered();
    Gather(event, false);
    if (fGathered.size() >= kWriteSize)
        WriteGathered();
    GiveGathered();
}

void OutputLines::Flush() {
    std::lock_guard<std::mutex> hold(fLock);
    TakeGathered();
    WriteGathered();
    GiveGathered();
}

void OutputLines::Notice(const BMessage& notice) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        TakeGathered();
        Gather(notice, true);
        WriteGathered();
        GiveGathered();
    }
    // There is no speaker of the platform's own: a person at a terminal
    // hears the terminal's bell instead.
    if (notice.what == B_NOTICE_BEEP && isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void OutputLines::Gather(const BMessage& message, bool notice) {
    if (fReadable != nullptr)
        fGathered += notice ? fReadable->NoticeLine(message) : fReadable->EventLine(message);
    else if (notice)
        BPrivate::AppendNoticeLine(message, &fGathered);
    else
        BPrivate::AppendEventLine(message, &fGathered);
    fGathered += '\n';
}

void OutputLines::WriteGathered() {
    // Whole lines in one write; a pipe only splits one longer than its
    // atomic size, and then the rest follows before any other line.
    for (size_t done = 0; done < fGathered.size() && !fFailed;) {
        ssize_t count = write(fFd, fGathered.data() + done, fGathered.size() - done);
        if (count > 0)
            done += static_cast<size_t>(count);
        else if (count == 0 || errno != EINTR)
            fFailed = true;
    }
    fGathered.clear();
}

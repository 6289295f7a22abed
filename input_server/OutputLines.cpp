#include "OutputLines.h"

#include <MessageJson.h>
#include <Notices.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

OutputLines::OutputLines(int fd, Form form)
    : fFd(fd), fReadable(form == Form::Readable ? std::make_unique<ReadableEvents>() : nullptr) {
    BPrivate::SetNoticeHook(&OutputLines::NoticeHook, this);
}

OutputLines::~OutputLines() {
    BPrivate::SetNoticeHook(nullptr, nullptr);
}

void OutputLines::NoticeHook(const BMessage& notice, void* cookie) {
    static_cast<OutputLines*>(cookie)->Notice(notice);
}

// Applications cannot tell a synthesized event from another, so neither
// does the line.
void OutputLines::Event(const BMessage& event, bool) {
    WriteLine(fReadable != nullptr ? fReadable->EventLine(event) : BPrivate::EventLine(event));
}

void OutputLines::Notice(const BMessage& notice) {
    WriteLine(fReadable != nullptr ? fReadable->NoticeLine(notice) : BPrivate::NoticeLine(notice));
    // There is no speaker of the platform's own: a person at a terminal
    // hears the terminal's bell instead.
    if (notice.what == B_NOTICE_BEEP && isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void OutputLines::WriteLine(std::string line) {
    line += '\n';
    std::lock_guard<std::mutex> hold(fLock);
    // One write for the whole line; a pipe only splits one longer than its
    // atomic size, and then the rest follows before any other line.
    for (size_t done = 0; done < line.size() && !fFailed;) {
        ssize_t count = write(fFd, line.data() + done, line.size() - done);
        if (count > 0)
            done += static_cast<size_t>(count);
        else if (count == 0 || errno != EINTR)
            fFailed = true;
    }
}

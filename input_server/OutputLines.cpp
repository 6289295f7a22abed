#include "OutputLines.h"

#include <MessageJson.h>
#include <Notices.h>

#include <cstdio>
#include <unistd.h>

OutputLines::OutputLines() {
    BPrivate::SetNoticeHook(&OutputLines::NoticeHook, this);
}

OutputLines::~OutputLines() {
    BPrivate::SetNoticeHook(nullptr, nullptr);
}

void OutputLines::NoticeHook(const BMessage& notice, void* cookie) {
    static_cast<OutputLines*>(cookie)->Notice(notice);
}

void OutputLines::Event(const BMessage& event) {
    WriteLine(BPrivate::EventLine(event));
}

void OutputLines::Notice(const BMessage& notice) {
    WriteLine(BPrivate::NoticeLine(notice));
    // There is no speaker of the platform's own: a person at a terminal
    // hears the terminal's bell instead.
    if (notice.what == B_NOTICE_BEEP && isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void OutputLines::WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(fLock);
    if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) < 0 ||
        std::fflush(stdout) != 0)
        fFailed = true;
}

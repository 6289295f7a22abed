// The input server's event stream: one line per delivered event and one per
// platform notice, as JSON (for programs) or readable (for people). Notices
// come from any thread, so lines are written under a lock, each in one
// write, and never interleave.
#pragma once

#include "EventSink.h"
#include "ReadableEvents.h"

#include <Message.h>

#include <atomic>
#include <memory>
#include <mutex>

class OutputLines : public EventSink {
public:
    enum class Form { Json, Readable };

    // Writes to fd, which nothing else may write to and which stays open
    // while this lives.
    explicit OutputLines(int fd, Form form = Form::Json);
    // Removes the notice hook; no notice is printed after this returns.
    ~OutputLines() override;

    void Event(const BMessage& event, bool synthesized) override;
    void Notice(const BMessage& notice);

    // True once a line could not be written (the reader went away).
    bool Failed() const override { return fFailed.load(); }

    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

private:
    static void NoticeHook(const BMessage& notice, void* cookie);
    void WriteLine(std::string line);

    const int fFd;
    // Set for the readable form.
    const std::unique_ptr<const ReadableEvents> fReadable;
    std::mutex fLock;
    std::atomic<bool> fFailed{false};
};

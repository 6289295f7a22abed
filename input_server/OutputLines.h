// The input server's event stream: one line per delivered event and one per
// platform notice, as JSON (for programs) or readable (for people). Event
// lines are gathered and written whole, many in one write, when enough have
// come or the input server is about to wait for input (Flush). Notices come
// from any thread, perhaps while the input server waits, so each is written
// at once, after what was gathered; lines are written under a lock and never
// interleave. A crash (a filter's, most likely) still writes the lines
// gathered before it.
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
    void Flush() override;
    void Notice(const BMessage& notice);

    // True once a line could not be written (the reader went away).
    bool Failed() const override { return fFailed.load(); }

    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

private:
    static void NoticeHook(const BMessage& notice, void* cookie);
    static void OnFatalSignal(int signal);
    // Around every change and write of fGathered, under fLock.
    void TakeGathered();
    void GiveGathered();
    // Appends the line of message (and its newline) to fGathered.
    void Gather(const BMessage& message, bool notice);
    // Writes fGathered and empties it, with fGathered taken.
    void WriteGathered();

    const int fFd;
    // Set for the readable form.
    const std::unique_ptr<const ReadableEvents> fReadable;
    std::mutex fLock;
    // Whole lines not yet written; its storage is kept from one write to
    // the next.
    std::string fGathered;
    // Held by whoever changes or writes fGathered: a thread holding fLock,
    // or the fatal-signal handler, which can take no lock and leaves the
    // lines alone when it finds this held.
    std::atomic<bool> fGatheredBusy{false};
    std::atomic<bool> fFailed{false};
};

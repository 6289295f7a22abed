// The input server's standard output: one JSON line per delivered event and
// one per platform notice, each flushed at once. Notices come from any
// thread, so lines are written under a lock and never interleave.
#pragma once

#include <Message.h>

#include <atomic>
#include <mutex>

class OutputLines {
public:
    OutputLines();
    // Removes the notice hook; no notice is printed after this returns.
    ~OutputLines();

    void Event(const BMessage& event);
    void Notice(const BMessage& notice);

    // True once a line could not be written (standard output was closed).
    bool Failed() const { return fFailed.load(); }

    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

private:
    static void NoticeHook(const BMessage& notice, void* cookie);
    void WriteLine(const std::string& line);

    std::mutex fLock;
    std::atomic<bool> fFailed{false};
};

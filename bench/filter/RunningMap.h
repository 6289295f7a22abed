// A running hotkey map and executor over a temporary settings file, with its
// table loaded: what the add-on's Filter drives, without the input server.
#pragma once

#include <CommandExecutor.h>
#include <KeyCommandMap.h>

#include <InputServerFilter.h>
#include <List.h>
#include <Message.h>
#include <Messenger.h>

#include <string>

class RunningMap {
public:
    // Writes settings to a temporary file, starts both loopers and returns
    // once the table is loaded: the first load runs on the map's thread, so
    // it waits until loadedProbe, an event some hotkey swallows, is swallowed.
    RunningMap(const BMessage& settings, const BMessage& loadedProbe);
    ~RunningMap();

    KeyCommandMap* Map() { return fMap; }
    const BMessenger& Executor() const { return fExecutorMessenger; }
    // The add-on's Filter for a key event: the table walk, then the drain.
    filter_result Filter(BMessage* event, BList* out);

    RunningMap(const RunningMap&) = delete;
    RunningMap& operator=(const RunningMap&) = delete;

private:
    std::string fFolder;
    std::string fPath;
    KeyCommandMap* fMap;
    CommandExecutor* fExecutor;
    BMessenger fExecutorMessenger;
};

// The bytes of a flattened message.
std::string Flattened(const BMessage& message);

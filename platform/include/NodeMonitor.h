// The node monitor: B_NODE_MONITOR messages to a handler whenever a watched
// node changes. A watch is on the node itself, not on the path that led to
// it: a file moved over that path is another node and is not watched. To
// follow a path, watch its folder's entries as well.
#pragma once

#include <Messenger.h>
#include <Node.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;

// Watch flags.
enum {
    B_STOP_WATCHING = 0x0000,
    // Changes of the node's stat data: contents written, size, times,
    // permissions, link count.
    B_WATCH_STAT = 0x0002,
    // Entries of a folder created, removed, or moved in or out (a file
    // renamed over another is moved in).
    B_WATCH_DIRECTORY = 0x0008,
};

// The "opcode" of a B_NODE_MONITOR message. B_STAT_CHANGED holds "device"
// (int32) and "node" (int64) of the watched node. The entry opcodes hold
// "device" and "name" (string), the entry's leaf name, and the watched
// folder's node: as "directory" (int64) for B_ENTRY_CREATED and
// B_ENTRY_REMOVED, as "to directory" for an entry moved in and as "from
// directory" for one moved out (B_ENTRY_MOVED). By the time a notice
// arrives the entry may have changed again: look at it to know. When the
// system had to drop notices (too many changes came too fast), every
// target gets a B_STAT_CHANGED for each node it watches, folders watched
// for their entries too: anything may have changed, so look again.
enum {
    B_ENTRY_CREATED = 1,
    B_ENTRY_REMOVED = 2,
    B_ENTRY_MOVED = 3,
    B_STAT_CHANGED = 4,
};

// Starts (B_WATCH_STAT, B_WATCH_DIRECTORY for a folder, or both) or ends
// (B_STOP_WATCHING) delivering the node's changes to the handler in its
// looper (or the looper's preferred handler). Watching a node again adds
// the flags to those it is watched with.
// The node must have been found by BEntry::GetNodeRef in this process.
// B_OK; B_BAD_VALUE for a NULL node, an unknown node or a handler without a
// looper; B_ENTRY_NOT_FOUND when the node is gone; B_UNSUPPORTED for other
// flags. Watching the same node for the same target twice is one watch.
status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper = nullptr);
status_t watch_node(const node_ref* node, uint32 flags, const BMessenger& target);

// Ends every watch of the target. B_OK, or B_BAD_VALUE when the target
// names no looper. Messages already on their way may still arrive.
status_t stop_watching(const BHandler* handler, const BLooper* looper = nullptr);
status_t stop_watching(const BMessenger& target);

// The node monitor: B_NODE_MONITOR messages to a handler whenever a watched
// node changes. A watch is on the node itself, not on the path that led to
// it: a file moved over that path is another node and is not watched.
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
};

// The "opcode" of a B_NODE_MONITOR message, which also holds "device"
// (int32) and "node" (int64) of the watched node.
enum {
    B_STAT_CHANGED = 4,
};

// Starts (B_WATCH_STAT) or ends (B_STOP_WATCHING) delivering the node's
// changes to the handler in its looper (or the looper's preferred handler).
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

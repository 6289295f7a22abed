// Linux watches and opens files by path, while the platform names nodes by
// device and inode. BEntry::GetNodeRef remembers the path at which it found
// each node so that the node monitor can reach the node again.
#pragma once

#include <Node.h>

#include <string>

namespace BPrivate {

// Thread-safe. Only the most recent nodes are kept.
void RememberNodePath(const node_ref& node, const std::string& path);
// The last path remembered for the node, or empty.
std::string FindNodePath(const node_ref& node);

} // namespace BPrivate

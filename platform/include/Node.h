// node_ref: names a node (a file, folder or link) by device and inode,
// whatever path leads to it.
#pragma once

#include <SupportDefs.h>

#include <sys/types.h>

struct node_ref {
    node_ref() = default;
    node_ref(dev_t dev, ino_t ino) : device(dev), node(ino) {}

    bool operator==(const node_ref& other) const {
        return device == other.device && node == other.node;
    }
    bool operator!=(const node_ref& other) const { return !(*this == other); }
    bool operator<(const node_ref& other) const {
        return device != other.device ? device < other.device : node < other.node;
    }

    dev_t device = static_cast<dev_t>(-1);
    ino_t node = static_cast<ino_t>(-1);
};

// BEntry and entry_ref: a place in the file system (a folder and a name),
// whether or not something is there.
#pragma once

#include <Node.h>
#include <SupportDefs.h>

#include <string>

class BPath;

// Names an entry by the device and inode of its folder and its leaf name.
// Linux cannot open a folder by inode, so the ref also keeps the absolute
// path it was made from; that is what BEntry::SetTo and the roster use.
struct entry_ref {
    entry_ref();
    entry_ref(dev_t dev, ino_t dir, const char* leafName);
    entry_ref(const entry_ref& other);
    ~entry_ref();
    entry_ref& operator=(const entry_ref& other);

    // Copies leafName (NULL clears it). B_OK or B_NO_MEMORY.
    status_t set_name(const char* leafName);

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    char* name;
    // Absolute path of the entry; NULL for a ref not made by BEntry.
    char* path;
};

class BEntry {
public:
    BEntry();
    // Maps the /boot folders, resolves a relative path against the current
    // folder and, with traverse, follows symbolic links to their end. The
    // entry need not exist, but its folder must.
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BEntry& other);
    ~BEntry();
    BEntry& operator=(const BEntry& other);

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();

    // B_OK; B_BAD_VALUE for an empty path; B_ENTRY_NOT_FOUND when the
    // folder is missing or a traversed link leads nowhere; B_LINK_LIMIT for
    // a link loop; B_NAME_TOO_LONG.
    status_t InitCheck() const { return fStatus; }
    // True when something (a link counts) is at the entry's place.
    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetRef(entry_ref* ref) const;
    // The node at the entry's place (a link itself when not traversed);
    // B_ENTRY_NOT_FOUND when nothing is there.
    status_t GetNodeRef(node_ref* ref) const;
    status_t GetPath(BPath* path) const;
    // The entry's absolute Linux path; empty when not initialised.
    const char* Path() const { return fPath.c_str(); }
    const char* Name() const;

private:
    status_t fStatus;
    std::string fPath;
};

// The entry of a path, following links: B_OK, or the BEntry's InitCheck.
status_t get_ref_for_path(const char* path, entry_ref* ref);

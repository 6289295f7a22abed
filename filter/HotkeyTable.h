// The hotkey records of one load of the settings, indexed by key: a key
// event looks up its key's records instead of walking every record, so its
// cost hardly grows with the table. A key's records keep their file order.
#pragma once

#include <SupportDefs.h>

#include <array>
#include <span>
#include <vector>

class BList;
class hks;

class HotkeyTable {
public:
    // Takes ownership of the records, a list of hks in file order, and of
    // the list, which it deletes at once: the records are kept by key.
    explicit HotkeyTable(BList* records);
    ~HotkeyTable();

    // The records whose key is key, in file order.
    std::span<hks* const> RecordsOf(int32 key) const;
    // A bit for each key 0 to 255 that has records: key k is bit k % 64 of
    // word k / 64.
    std::array<uint64, 4> KeyBits() const;
    // Takes record out of the table, which then neither lists nor deletes
    // it: a key held through it outlives a reload.
    void Release(const hks* record);

    HotkeyTable(const HotkeyTable&) = delete;
    HotkeyTable& operator=(const HotkeyTable&) = delete;

private:
    // Sorted by key, file order kept within a key; fKeys[i] is the key of
    // fByKey[i], so the search reads one small array.
    std::vector<int32> fKeys;
    std::vector<hks*> fByKey;
};

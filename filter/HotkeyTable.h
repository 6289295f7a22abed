// The hotkey records of one load of the settings, indexed by key: a key
// event looks up its key's records instead of walking every record, so its
// cost hardly grows with the table. A key's records keep their file order.
#pragma once

#include <SupportDefs.h>

#include "KeyChain.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

class BList;
class hks;

class HotkeyTable {
public:
    // Takes ownership of the records, a list of hks in file order, and of
    // the list, which it deletes at once: the records are kept by key.
    // The chains, in file order, are the table's too.
    explicit HotkeyTable(BList* records, std::vector<std::unique_ptr<KeyChain>> chains = {});
    ~HotkeyTable();

    // The records whose key is key, in file order.
    std::span<hks* const> RecordsOf(int32 key) const;
    const std::vector<std::unique_ptr<KeyChain>>& Chains() const { return fChains; }
    // A bit for each key 0 to 255 that has records or starts a chain: key k
    // is bit k % 64 of word k / 64.
    std::array<uint64, 4> KeyBits() const;
    // Takes record out of the table, which then neither lists nor deletes
    // it: a key held through it outlives a reload.
    void Release(const hks* record);

    HotkeyTable(const HotkeyTable&) = delete;
    HotkeyTable& operator=(const HotkeyTable&) = delete;

private:
    static constexpr int32 kIndexedKeys = 256;
    // Fills fFirstOf from fKeys.
    void IndexKeys();

    // Sorted by key, file order kept within a key; fKeys[i] is the key of
    // fByKey[i], so the search reads one small array.
    std::vector<int32> fKeys;
    std::vector<hks*> fByKey;
    // For the keys a keyboard has, 0 to 255: fFirstOf[k] is where the
    // records of key k begin in fKeys, fFirstOf[k + 1] where they end, so
    // a key event finds them without a search.
    std::array<uint32, kIndexedKeys + 1> fFirstOf{};
    std::vector<std::unique_ptr<KeyChain>> fChains;
};

// The hotkey records of one load of the settings, indexed by key: a key
// event looks up its key's records instead of walking every record, so its
// cost hardly grows with the table. A key's records keep their file order.
#pragma once

#include <BitFieldTesters.h>
#include <SupportDefs.h>

#include "KeyChain.h"
#include "KeyCommandMap.h"

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class BList;

class HotkeyTable {
public:
    // Takes ownership of the records, a list of hks in file order, and of
    // the list, which it deletes at once: the records are kept by key.
    // The chains, in file order, are the table's too.
    explicit HotkeyTable(BList* records, std::vector<std::unique_ptr<KeyChain>> chains = {});
    ~HotkeyTable();

    // The records whose key is key, in file order.
    std::span<hks* const> RecordsOf(int32 key) const;
    // Calls run with each record of key whose condition holds for the
    // modifier word, in file order. The bits a condition requires and
    // forbids are kept beside its record, so that most words are turned
    // away without asking its tester, and those that all of a key's records
    // require or forbid turn the word away from the whole key.
    template <typename Run> void ForEachMatch(int32 key, uint32 modifiers, Run&& run) const;
    const std::vector<std::unique_ptr<KeyChain>>& Chains() const { return fChains; }
    // A bit for each key 0 to 255 that has records or starts a chain: key k
    // is bit k % 64 of word k / 64.
    std::array<uint64, 4> KeyBits() const;
    // For each key 0 to 255, the bits that every one of its records
    // requires or forbids, as required | forbidden << 32: a word that fails
    // them meets none of the key's records. Nothing for a key that starts
    // a chain.
    std::array<uint64, 256> KeyScreens() const;
    // Takes record out of the table, which then neither lists nor deletes
    // it: a key held through it outlives a reload.
    void Release(const hks* record);

    HotkeyTable(const HotkeyTable&) = delete;
    HotkeyTable& operator=(const HotkeyTable&) = delete;

private:
    static constexpr int32 kIndexedKeys = 256;
    // Fills fFirstOf and fScreenOf from fKeys and fScreens.
    void IndexKeys();
    // Where the records of key are in fByKey.
    std::pair<size_t, size_t> RangeOf(int32 key) const;

    // Sorted by key, file order kept within a key; fKeys[i] is the key of
    // fByKey[i], so the search reads one small array.
    std::vector<int32> fKeys;
    std::vector<hks*> fByKey;
    // fScreens[i]: what fByKey[i]'s condition requires and forbids.
    std::vector<ModifierScreen> fScreens;
    // For the keys a keyboard has, 0 to 255: fFirstOf[k] is where the
    // records of key k begin in fKeys, fFirstOf[k + 1] where they end, so
    // a key event finds them without a search.
    std::array<uint32, kIndexedKeys + 1> fFirstOf{};
    // fScreenOf[k]: the bits that all the records of key k require, and
    // those they all forbid.
    std::array<ModifierScreen, kIndexedKeys> fScreenOf{};
    std::vector<std::unique_ptr<KeyChain>> fChains;
};

template <typename Run>
void HotkeyTable::ForEachMatch(int32 key, uint32 modifiers, Run&& run) const {
    if (key >= 0 && key < kIndexedKeys && !fScreenOf[size_t(key)].Passes(modifiers))
        return;
    const auto [first, last] = RangeOf(key);
    for (size_t i = first; i < last; i++) {
        const ModifierScreen& screen = fScreens[i];
        if (screen.Passes(modifiers) && (screen.decides || fByKey[i]->DoModifiersMatch(modifiers)))
            run(fByKey[i]);
    }
}

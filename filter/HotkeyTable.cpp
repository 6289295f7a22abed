#include "HotkeyTable.h"

#include "KeyCommandMap.h"

#include <List.h>

#include <algorithm>

HotkeyTable::HotkeyTable(BList* records, std::vector<std::unique_ptr<KeyChain>> chains)
    : fChains(std::move(chains)) {
    int32 count = records->CountItems();
    fByKey.reserve(size_t(count));
    for (int32 i = 0; i < count; i++)
        fByKey.push_back(static_cast<hks*>(records->ItemAt(i)));
    delete records;
    std::stable_sort(fByKey.begin(), fByKey.end(),
                     [](const hks* a, const hks* b) { return a->GetKey() < b->GetKey(); });
    fKeys.reserve(fByKey.size());
    fScreens.reserve(fByKey.size());
    for (const hks* record : fByKey) {
        fKeys.push_back(record->GetKey());
        fScreens.push_back(ScreenOf(record->Tester()));
    }
    IndexKeys();
}

void HotkeyTable::IndexKeys() {
    for (int32 key = 0; key <= kIndexedKeys; key++)
        fFirstOf[size_t(key)] =
            uint32(std::lower_bound(fKeys.begin(), fKeys.end(), key) - fKeys.begin());
    for (int32 key = 0; key < kIndexedKeys; key++) {
        ModifierScreen common{~uint32(0), ~uint32(0), false};
        for (size_t i = fFirstOf[size_t(key)]; i < fFirstOf[size_t(key) + 1]; i++) {
            common.required &= fScreens[i].required;
            common.forbidden &= fScreens[i].forbidden;
        }
        fScreenOf[size_t(key)] = common;
    }
}

HotkeyTable::~HotkeyTable() {
    for (hks* record : fByKey)
        delete record;
}

std::array<uint64, 4> HotkeyTable::KeyBits() const {
    std::array<uint64, 4> bits{};
    std::vector<int32> keys = fKeys;
    for (const auto& chain : fChains)
        keys.push_back(chain->KeyAt(0));
    for (int32 key : keys)
        if (key >= 0 && key < 256)
            bits[size_t(key) / 64] |= uint64(1) << (key % 64);
    return bits;
}

std::array<uint64, 256> HotkeyTable::KeyScreens() const {
    std::array<uint64, 256> screens{};
    for (size_t key = 0; key < screens.size(); key++)
        screens[key] = fScreenOf[key].required | uint64(fScreenOf[key].forbidden) << 32;
    for (const auto& chain : fChains)
        if (chain->KeyAt(0) >= 0 && chain->KeyAt(0) < 256)
            screens[size_t(chain->KeyAt(0))] = 0;
    return screens;
}

std::pair<size_t, size_t> HotkeyTable::RangeOf(int32 key) const {
    if (key >= 0 && key < kIndexedKeys)
        return {fFirstOf[size_t(key)], fFirstOf[size_t(key) + 1]};
    auto [first, last] = std::equal_range(fKeys.begin(), fKeys.end(), key);
    return {size_t(first - fKeys.begin()), size_t(last - fKeys.begin())};
}

std::span<hks* const> HotkeyTable::RecordsOf(int32 key) const {
    const auto [first, last] = RangeOf(key);
    return std::span<hks* const>(fByKey.data() + first, last - first);
}

void HotkeyTable::Release(const hks* record) {
    auto found = std::find(fByKey.begin(), fByKey.end(), record);
    if (found == fByKey.end())
        return;
    const ptrdiff_t index = found - fByKey.begin();
    fKeys.erase(fKeys.begin() + index);
    fScreens.erase(fScreens.begin() + index);
    fByKey.erase(found);
    IndexKeys();
}

// Finds an item of a list by its name without walking the list: the list's
// positions, kept in a table by the hash of the name at each. The names stay
// in the list; the caller says which name lies at a position, so the list may
// move its items (growing, being copied) without the index knowing.
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string_view>
#include <vector>

namespace BPrivate {

class NameIndex {
public:
    static constexpr uint32 kNotFound = ~uint32(0);

    // The position whose name is name, or kNotFound; nameAt(position)
    // answers the name at a position.
    template <typename NameAt> uint32 Find(std::string_view name, NameAt nameAt) const {
        if (fSlots.empty())
            return kNotFound;
        const uint32 hash = Hash(name);
        for (size_t i = hash & (fSlots.size() - 1);; i = (i + 1) & (fSlots.size() - 1)) {
            const Slot& slot = fSlots[i];
            if (slot.position == kEmpty)
                return kNotFound;
            if (slot.hash == hash && nameAt(slot.position) == name)
                return slot.position;
        }
    }
    // Adds position under name, which no position has yet.
    void Add(std::string_view name, uint32 position) {
        // At most half full, so that most lookups end at their first slot.
        if (2 * (fCount + 1) > fSlots.size())
            Grow();
        Place({Hash(name), position});
        fCount++;
    }
    void Clear() {
        fSlots.clear();
        fCount = 0;
    }

private:
    static constexpr uint32 kEmpty = ~uint32(0);
    struct Slot {
        uint32 hash = 0;
        uint32 position = kEmpty;
    };

    static uint32 Hash(std::string_view name) {
        return static_cast<uint32>(std::hash<std::string_view>()(name));
    }
    void Place(Slot entry) {
        size_t i = entry.hash & (fSlots.size() - 1);
        while (fSlots[i].position != kEmpty)
            i = (i + 1) & (fSlots.size() - 1);
        fSlots[i] = entry;
    }
    void Grow() {
        std::vector<Slot> old = std::move(fSlots);
        fSlots.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot{});
        for (const Slot& slot : old)
            if (slot.position != kEmpty)
                Place(slot);
    }

    static constexpr size_t kFirstSlots = 16;
    std::vector<Slot> fSlots;
    size_t fCount = 0;
};

} // namespace BPrivate

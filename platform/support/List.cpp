#include <List.h>

#include <algorithm>

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 20) {}

BList::BList(const BList& other) = default;

BList::~BList() = default;

BList& BList::operator=(const BList& other) = default;

// Room for at least a block more, and for twice the items once they are
// many: growing by a fixed block copies the whole array every block, which
// makes a long list quadratic to build.
void BList::MakeRoom() {
    if (fItems.size() < fItems.capacity())
        return;
    fItems.reserve(std::max(fItems.size() * 2, fItems.size() + static_cast<size_t>(fBlockSize)));
}

bool BList::AddItem(void* item) {
    MakeRoom();
    fItems.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index) {
    if (index < 0 || index > CountItems())
        return false;
    MakeRoom();
    fItems.insert(fItems.begin() + index, item);
    return true;
}

bool BList::AddList(const BList* list) {
    if (list == nullptr)
        return false;
    if (list == this) {
        BList copy(*list);
        return AddList(&copy);
    }
    fItems.insert(fItems.end(), list->fItems.begin(), list->fItems.end());
    return true;
}

bool BList::RemoveItem(void* item) {
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    fItems.erase(fItems.begin() + index);
    return true;
}

void* BList::RemoveItem(int32 index) {
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    return item;
}

void BList::MakeEmpty() {
    fItems.clear();
}

void* BList::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(index)];
}

void* BList::FirstItem() const {
    return ItemAt(0);
}

void* BList::LastItem() const {
    return ItemAt(CountItems() - 1);
}

int32 BList::IndexOf(const void* item) const {
    auto found = std::find(fItems.begin(), fItems.end(), item);
    return found == fItems.end() ? -1 : static_cast<int32>(found - fItems.begin());
}

bool BList::HasItem(const void* item) const {
    return IndexOf(item) >= 0;
}

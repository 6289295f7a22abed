// BList: an ordered list of untyped pointers. It owns none of them.
#pragma once

#include <SupportDefs.h>

#include <vector>

class BList {
public:
    explicit BList(int32 blockSize = 20);
    BList(const BList& other);
    ~BList();

    BList& operator=(const BList& other); // copies the pointers

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    bool AddList(const BList* list);
    bool RemoveItem(void* item);
    void* RemoveItem(int32 index);
    void MakeEmpty();

    void* ItemAt(int32 index) const; // NULL outside the range
    void* FirstItem() const;
    void* LastItem() const;
    int32 IndexOf(const void* item) const;
    bool HasItem(const void* item) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

private:
    void MakeRoom();

    std::vector<void*> fItems;
    int32 fBlockSize;
};

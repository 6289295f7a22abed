#include "BitFieldTesters.h"

#include "ActiveAppFieldTester.h"

#include <Message.h>

#include <cstdio>
#include <typeinfo>

namespace {

// The archive constructors rebuild slaves from nested archives and keep only
// testers; anything else found there is deleted.
BitFieldTester* InstantiateSlave(BMessage* archive, const char* owner) {
    BArchivable* object = instantiate_object(archive);
    if (object == NULL) {
        printf("%s:  instantiate_object returned NULL!\n", owner);
        return NULL;
    }
    BitFieldTester* tester = dynamic_cast<BitFieldTester*>(object);
    if (tester == NULL) {
        printf("%s: Error casting slaveObj to BitFieldTester!\n", owner);
        delete object;
    }
    return tester;
}

} // namespace

// BitFieldTester

BitFieldTester::BitFieldTester() = default;

BitFieldTester::BitFieldTester(BMessage* archive) : BArchivable(archive) {}

BitFieldTester::~BitFieldTester() = default;

status_t BitFieldTester::Archive(BMessage* into, bool deep) const {
    return BArchivable::Archive(into, deep);
}

// ConstantFieldTester

ConstantFieldTester::ConstantFieldTester(bool answer) : fAnswer(answer) {}

ConstantFieldTester::ConstantFieldTester(BMessage* archive) : BitFieldTester(archive) {
    if (archive->FindBool("ctRes", &fAnswer) != B_OK)
        printf("ConstantFieldTester: Error, no ctRes!\n");
}

ConstantFieldTester::~ConstantFieldTester() = default;

status_t ConstantFieldTester::Archive(BMessage* into, bool deep) const {
    status_t status = BitFieldTester::Archive(into, deep);
    into->AddBool("ctRes", fAnswer);
    return status;
}

bool ConstantFieldTester::isMatching(uint32) {
    return fAnswer;
}

BArchivable* ConstantFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "ConstantFieldTester"))
        return NULL;
    return new ConstantFieldTester(archive);
}

// HasBitsFieldTester

HasBitsFieldTester::HasBitsFieldTester(uint32 requiredBits, uint32 forbiddenBits)
    : fRequiredBits(requiredBits), fForbiddenBits(forbiddenBits) {}

HasBitsFieldTester::HasBitsFieldTester(BMessage* archive) : BitFieldTester(archive) {
    // The masks travel as int32 holding the uint32's bit pattern.
    int32 bits;
    if (archive->FindInt32("rqBits", &bits) == B_OK)
        fRequiredBits = static_cast<uint32>(bits);
    else
        printf("HasBitsFieldTester: Error, no rqBits!\n");
    if (archive->FindInt32("fbBits", &bits) == B_OK)
        fForbiddenBits = static_cast<uint32>(bits);
    else
        printf("HasBitsFieldTester: Error, no fbBits!\n");
}

HasBitsFieldTester::~HasBitsFieldTester() = default;

status_t HasBitsFieldTester::Archive(BMessage* into, bool deep) const {
    status_t status = BitFieldTester::Archive(into, deep);
    into->AddInt32("rqBits", static_cast<int32>(fRequiredBits));
    into->AddInt32("fbBits", static_cast<int32>(fForbiddenBits));
    return status;
}

bool HasBitsFieldTester::isMatching(uint32 modifiers) {
    return ModifierScreen{fRequiredBits, fForbiddenBits, true}.Passes(modifiers);
}

BArchivable* HasBitsFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "HasBitsFieldTester"))
        return NULL;
    return new HasBitsFieldTester(archive);
}

// NotFieldTester

NotFieldTester::NotFieldTester(BitFieldTester* slave) : fSlave(slave) {}

NotFieldTester::NotFieldTester(BMessage* archive) : BitFieldTester(archive), fSlave(NULL) {
    BMessage slaveArchive;
    if (archive->FindMessage("nSlave", &slaveArchive) != B_OK) {
        printf("NotFieldTester: Couldn't unarchive NotFieldTester slave!\n");
        return;
    }
    fSlave = InstantiateSlave(&slaveArchive, "NotFieldTester");
}

NotFieldTester::~NotFieldTester() {
    delete fSlave;
}

status_t NotFieldTester::Archive(BMessage* into, bool deep) const {
    // Without a slave there is nothing that would rebuild this tester.
    if (fSlave == NULL)
        return B_ERROR;
    status_t status = BitFieldTester::Archive(into, deep);
    if (status != B_OK)
        return status;
    BMessage slaveArchive;
    status = fSlave->Archive(&slaveArchive, deep);
    // A tree too deep for a message fails the add; the archive without it
    // would rebuild as another condition.
    status_t added = into->AddMessage("nSlave", &slaveArchive);
    return status != B_OK ? status : added;
}

bool NotFieldTester::isMatching(uint32 modifiers) {
    return fSlave != NULL && !fSlave->isMatching(modifiers);
}

BArchivable* NotFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "NotFieldTester"))
        return NULL;
    return new NotFieldTester(archive);
}

// MinMatchFieldTester

MinMatchFieldTester::MinMatchFieldTester(int32 minimum, bool ownsSlaves)
    : fSlaves(20), fMinimum(minimum), fOwnsSlaves(ownsSlaves) {}

MinMatchFieldTester::MinMatchFieldTester(BMessage* archive)
    : BitFieldTester(archive), fSlaves(20), fOwnsSlaves(true) {
    BMessage slaveArchive;
    for (int32 index = 0; archive->FindMessage("mSlave", index, &slaveArchive) == B_OK; index++) {
        BitFieldTester* slave = InstantiateSlave(&slaveArchive, "MinMatchFieldTester");
        if (slave != NULL)
            fSlaves.AddItem(slave);
    }
    if (archive->FindInt32("mMin", &fMinimum) != B_OK)
        printf("MinMatchFieldTester: Error getting mMin!\n");
}

MinMatchFieldTester::~MinMatchFieldTester() {
    if (!fOwnsSlaves)
        return;
    for (int32 i = 0; i < fSlaves.CountItems(); i++)
        delete static_cast<BitFieldTester*>(fSlaves.ItemAt(i));
}

status_t MinMatchFieldTester::Archive(BMessage* into, bool deep) const {
    status_t status = BitFieldTester::Archive(into, deep);
    if (status == B_OK) {
        for (int32 i = 0; i < fSlaves.CountItems(); i++) {
            const BitFieldTester* slave = static_cast<BitFieldTester*>(fSlaves.ItemAt(i));
            // AddSlave takes NULL unchecked; such a slot cannot be archived.
            if (slave == NULL)
                return B_ERROR;
            BMessage slaveArchive;
            status_t slaveStatus = slave->Archive(&slaveArchive, deep);
            if (slaveStatus == B_OK)
                slaveStatus = into->AddMessage("mSlave", &slaveArchive);
            if (slaveStatus != B_OK)
                return slaveStatus;
        }
    }
    into->AddInt32("mMin", fMinimum);
    return status;
}

bool MinMatchFieldTester::isMatching(uint32 modifiers) {
    if (fMinimum == 0 && fSlaves.IsEmpty())
        return true;
    int32 agreeing = 0;
    for (int32 i = 0; i < fSlaves.CountItems(); i++) {
        BitFieldTester* slave = static_cast<BitFieldTester*>(fSlaves.ItemAt(i));
        // A NULL slot, which AddSlave allows, never agrees.
        if (slave != NULL && slave->isMatching(modifiers) && ++agreeing >= fMinimum)
            return true;
    }
    return false;
}

void MinMatchFieldTester::AddSlave(const BitFieldTester* slave) {
    fSlaves.AddItem(const_cast<BitFieldTester*>(slave));
}

BArchivable* MinMatchFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MinMatchFieldTester"))
        return NULL;
    return new MinMatchFieldTester(archive);
}

// Exact classes only: a subclass may answer otherwise.
ModifierScreen ScreenOf(const BitFieldTester& tester) {
    const std::type_info& kind = typeid(tester);
    if (kind == typeid(HasBitsFieldTester)) {
        const auto& bits = static_cast<const HasBitsFieldTester&>(tester);
        return ModifierScreen{bits.fRequiredBits, bits.fForbiddenBits, true};
    }
    if (kind == typeid(ConstantFieldTester)) {
        // A bit both required and forbidden turns every word away.
        const bool answer = static_cast<const ConstantFieldTester&>(tester).fAnswer;
        return answer ? ModifierScreen{0, 0, true} : ModifierScreen{1, 1, true};
    }
    if (kind != typeid(MinMatchFieldTester))
        return ModifierScreen{};
    // Only when every slave must agree does each slave's screen hold for the
    // whole; a minimum above the count never holds, which the tester says.
    const auto& all = static_cast<const MinMatchFieldTester&>(tester);
    const int32 count = all.fSlaves.CountItems();
    if (count == 0 || all.fMinimum < count)
        return ModifierScreen{};
    ModifierScreen screen{0, 0, all.fMinimum == count};
    for (int32 i = 0; i < count; i++) {
        const auto* slave = static_cast<const BitFieldTester*>(all.fSlaves.ItemAt(i));
        if (slave == NULL) {
            screen.decides = false;
            continue;
        }
        const ModifierScreen own = ScreenOf(*slave);
        screen.required |= own.required;
        screen.forbidden |= own.forbidden;
        screen.decides = screen.decides && own.decides;
    }
    return screen;
}

void RegisterBitFieldTesters() {
    BPrivate::RegisterArchivableClass("ConstantFieldTester", ConstantFieldTester::Instantiate);
    BPrivate::RegisterArchivableClass("HasBitsFieldTester", HasBitsFieldTester::Instantiate);
    BPrivate::RegisterArchivableClass("NotFieldTester", NotFieldTester::Instantiate);
    BPrivate::RegisterArchivableClass("MinMatchFieldTester", MinMatchFieldTester::Instantiate);
    BPrivate::RegisterArchivableClass("ActiveAppFieldTester", ActiveAppFieldTester::Instantiate);
}

// Modifier testers: archivable predicates over the 32-bit modifier word of a
// key event. A hotkey's modifier condition is a small tree of them: two
// leaves that decide on their own and two inner nodes that combine their
// slaves.
#pragma once

#include <Archivable.h>
#include <List.h>
#include <SupportDefs.h>

class BMessage;

// What the modifier word must and must not have for a condition to hold,
// read off its tester once, so that most words are turned away without
// asking the tester. When it decides, the bits are the whole condition.
struct ModifierScreen {
    uint32 required = 0;
    uint32 forbidden = 0;
    bool decides = false;

    bool Passes(uint32 modifiers) const {
        return (~modifiers & required) == 0 && (modifiers & forbidden) == 0;
    }
};

// The base of every tester. Virtual slots, in order: destructor, Archive,
// BArchivable's Perform and reserved slots, isMatching.
class BitFieldTester : public BArchivable {
public:
    BitFieldTester();
    explicit BitFieldTester(BMessage* archive);
    ~BitFieldTester() override;

    status_t Archive(BMessage* into, bool deep = true) const override;

    // Whether the condition holds for the modifier word. Runs on the input
    // server's thread for every matching key event: allocates nothing.
    virtual bool isMatching(uint32 modifiers) = 0;
};

// A fixed answer, whatever the modifier word.
class ConstantFieldTester : public BitFieldTester {
public:
    explicit ConstantFieldTester(bool answer);
    // Reads "ctRes"; prints a line when it is missing.
    explicit ConstantFieldTester(BMessage* archive);
    ~ConstantFieldTester() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    bool isMatching(uint32 modifiers) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    friend ModifierScreen ScreenOf(const BitFieldTester& tester);

    bool fAnswer = false;
};

// True when every required bit is set and every forbidden bit is clear.
class HasBitsFieldTester : public BitFieldTester {
public:
    HasBitsFieldTester(uint32 requiredBits, uint32 forbiddenBits);
    // Reads "rqBits" and "fbBits"; prints a line for each one missing.
    explicit HasBitsFieldTester(BMessage* archive);
    ~HasBitsFieldTester() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    bool isMatching(uint32 modifiers) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    friend ModifierScreen ScreenOf(const BitFieldTester& tester);

    uint32 fRequiredBits = 0;
    uint32 fForbiddenBits = 0;
};

// The negation of one slave; false when it has none.
class NotFieldTester : public BitFieldTester {
public:
    // Takes ownership of the slave, which may be NULL.
    explicit NotFieldTester(BitFieldTester* slave);
    // Rebuilds the slave from "nSlave"; prints a line and keeps no slave when
    // that fails.
    explicit NotFieldTester(BMessage* archive);
    ~NotFieldTester() override;

    NotFieldTester(const NotFieldTester&) = delete;
    NotFieldTester& operator=(const NotFieldTester&) = delete;

    // B_ERROR, with nothing written, when there is no slave.
    status_t Archive(BMessage* into, bool deep = true) const override;
    bool isMatching(uint32 modifiers) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    BitFieldTester* fSlave;
};

// True when at least the minimum number of slaves agree (signed comparison,
// made only after a slave agrees; with no slaves only a minimum of exactly 0
// holds). Stops asking slaves once the minimum is reached.
class MinMatchFieldTester : public BitFieldTester {
public:
    MinMatchFieldTester(int32 minimum, bool ownsSlaves);
    // Rebuilds the slaves from "mSlave", skipping those that fail with a
    // printed line, and reads "mMin". Always owns its slaves.
    explicit MinMatchFieldTester(BMessage* archive);
    ~MinMatchFieldTester() override;

    MinMatchFieldTester(const MinMatchFieldTester&) = delete;
    MinMatchFieldTester& operator=(const MinMatchFieldTester&) = delete;

    status_t Archive(BMessage* into, bool deep = true) const override;
    bool isMatching(uint32 modifiers) override;

    // Appends the slave as it is; deleted with this tester if it owns its
    // slaves.
    void AddSlave(const BitFieldTester* slave);

    static BArchivable* Instantiate(BMessage* archive);

private:
    friend ModifierScreen ScreenOf(const BitFieldTester& tester);

    BList fSlaves;
    int32 fMinimum = 0;
    bool fOwnsSlaves;
};

// The screen of a tester: of its bits when it is one of bits, a constant or
// one that needs all its slaves; one that passes every word (and decides
// nothing) for any other.
ModifierScreen ScreenOf(const BitFieldTester& tester);

// Makes the four testers, and ActiveAppFieldTester, known to
// instantiate_object under their class names. Idempotent; called by the
// add-on's entry point and the client.
void RegisterBitFieldTesters();

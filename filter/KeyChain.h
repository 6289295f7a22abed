// A binding whose trigger is a chain of keys, each with its condition on
// the modifiers ("x control ; c always = COMMAND" in the bindings text).
// In the settings it is a "spec" entry with "chain" (a message per step:
// "key" and "modtester") and "act", and no "key" of its own, so that a
// reader that knows no chains skips it as an entry without a key.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BitFieldTester;
class CommandActuator;

class KeyChain {
public:
    // Null when the entry is no chain of two or more steps whose testers
    // and command all rebuild.
    static std::unique_ptr<KeyChain> FromEntry(const BMessage& entry);
    ~KeyChain();

    size_t CountSteps() const { return fSteps.size(); }
    int32 KeyAt(size_t step) const { return fSteps[step].key; }
    // Whether the key pressed with modifiers is the chain's step.
    bool Matches(size_t step, int32 key, uint32 modifiers) const;
    CommandActuator* GetActuator() { return fActuator.get(); }
    // The command's archive, flattened, for the executor.
    std::string_view GetActuatorMsg() const { return fArchive; }
    // The binding as `velnor-settings list` writes it.
    std::string Line() const;

    KeyChain(const KeyChain&) = delete;
    KeyChain& operator=(const KeyChain&) = delete;

private:
    KeyChain() = default;

    struct Step {
        int32 key;
        std::unique_ptr<BitFieldTester> tester;
    };
    std::vector<Step> fSteps;
    std::unique_ptr<CommandActuator> fActuator;
    std::string fArchive;
    BMessage fEntry;
};

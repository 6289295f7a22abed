#include "KeyChain.h"

#include <Archivable.h>
#include <BindingsText.h>
#include <BitFieldTesters.h>
#include <CommandActuators.h>

namespace {

// The object an archive rebuilds, when it is of class T.
template <class T> std::unique_ptr<T> Rebuild(BMessage* archive) {
    BArchivable* object = instantiate_object(archive);
    T* wanted = dynamic_cast<T*>(object);
    if (wanted == nullptr)
        delete object;
    return std::unique_ptr<T>(wanted);
}

} // namespace

std::unique_ptr<KeyChain> KeyChain::FromEntry(const BMessage& entry) {
    BMessage command;
    if (entry.FindMessage("act", &command) != B_OK)
        return nullptr;
    std::unique_ptr<KeyChain> chain(new KeyChain);
    BMessage step;
    for (int32 i = 0; entry.FindMessage("chain", i, &step) == B_OK; i++) {
        int32 key = 0;
        BMessage tester;
        if (step.FindInt32("key", &key) != B_OK || step.FindMessage("modtester", &tester) != B_OK)
            return nullptr;
        std::unique_ptr<BitFieldTester> rebuilt = Rebuild<BitFieldTester>(&tester);
        if (rebuilt == nullptr)
            return nullptr;
        chain->fSteps.push_back(Step{key, std::move(rebuilt)});
    }
    if (chain->fSteps.size() < 2)
        return nullptr;
    chain->fArchive.resize(size_t(command.FlattenedSize()));
    command.Flatten(chain->fArchive.data(), ssize_t(chain->fArchive.size()));
    chain->fActuator = Rebuild<CommandActuator>(&command);
    if (chain->fActuator == nullptr)
        return nullptr;
    chain->fEntry = entry;
    return chain;
}

KeyChain::~KeyChain() = default;

bool KeyChain::Matches(size_t step, int32 key, uint32 modifiers) const {
    return step < fSteps.size() && fSteps[step].key == key &&
           fSteps[step].tester->isMatching(modifiers);
}

std::string KeyChain::Line() const {
    return BindingLine(fEntry);
}

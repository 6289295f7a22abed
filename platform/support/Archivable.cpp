#include <Archivable.h>

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

namespace {

struct ClassRegistry {
    std::mutex lock;
    std::map<std::string, instantiation_func, std::less<>> classes;
};

// Built on first use: the registry is reached from add-ons, which must not
// rely on global constructors.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

} // namespace

BArchivable::BArchivable() = default;

BArchivable::BArchivable(BMessage*) {}

BArchivable::~BArchivable() = default;

status_t BArchivable::Archive(BMessage* into, bool) const {
    if (into == nullptr)
        return B_BAD_VALUE;
    return into->AddString("class", ClassName());
}

status_t BArchivable::Perform(perform_code, void*) {
    return B_ERROR;
}

BString BArchivable::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return BString(status == 0 && demangled ? demangled.get() : mangled);
}

BArchivable* BArchivable::Instantiate(BMessage*) {
    return nullptr;
}

void BArchivable::_ReservedArchivable1() {}
void BArchivable::_ReservedArchivable2() {}
void BArchivable::_ReservedArchivable3() {}

bool validate_instantiation(BMessage* archive, const char* className) {
    if (archive == nullptr || className == nullptr)
        return false;
    const char* name;
    return archive->FindString("class", &name) == B_OK && std::string_view(name) == className;
}

BArchivable* instantiate_object(BMessage* archive) {
    if (archive == nullptr)
        return nullptr;
    const char* name;
    if (archive->FindString("class", &name) != B_OK)
        return nullptr;
    instantiation_func instantiate = BPrivate::FindInstantiationFunc(name);
    return instantiate != nullptr ? instantiate(archive) : nullptr;
}

void BPrivate::RegisterArchivableClass(const char* className, instantiation_func instantiate) {
    if (className == nullptr || instantiate == nullptr)
        return;
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.classes[className] = instantiate;
}

instantiation_func BPrivate::FindInstantiationFunc(const char* className) {
    if (className == nullptr)
        return nullptr;
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.classes.find(std::string_view(className));
    return found != registry.classes.end() ? found->second : nullptr;
}

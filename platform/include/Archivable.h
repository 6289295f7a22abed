// BArchivable and the class registry behind instantiate_object.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

class BArchivable {
public:
    BArchivable();
    explicit BArchivable(BMessage* archive);
    virtual ~BArchivable();

    // Adds the string "class" naming the object's class (ClassName()).
    virtual status_t Archive(BMessage* into, bool deep = true) const;
    virtual status_t Perform(perform_code d, void* arg);

    // The name written to "class": the most derived class's own name, from
    // its run-time type.
    BString ClassName() const;

    static BArchivable* Instantiate(BMessage* archive);

private:
    virtual void _ReservedArchivable1();
    virtual void _ReservedArchivable2();
    virtual void _ReservedArchivable3();
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// True only when the archive's "class" field holds className.
bool validate_instantiation(BMessage* archive, const char* className);

// Calls the Instantiate registered under the archive's "class"; a new object
// or NULL when the class is unknown or refuses the archive.
BArchivable* instantiate_object(BMessage* archive);

// The class registry. Code that defines archivable classes registers them
// from an explicit function (no global constructors in add-ons); the
// registration is idempotent and thread-safe.
namespace BPrivate {
void RegisterArchivableClass(const char* className, instantiation_func instantiate);
instantiation_func FindInstantiationFunc(const char* className);
} // namespace BPrivate

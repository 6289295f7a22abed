// Loads the libxkbcommon module from the folder of the platform library
// itself, once; a module or library that is missing leaves it unloaded.
#include <PlatformModule.h>
#include <XkbModule.h>

#include <dlfcn.h>

#include <mutex>

namespace {

constexpr char kModuleName[] = "libvelnor_xkb.so";

template <typename Function> bool Find(void* handle, const char* name, Function* into) {
    *into = reinterpret_cast<Function>(dlsym(handle, name));
    return *into != nullptr;
}

} // namespace

const XkbModule* LoadXkbModule() {
    static XkbModule module;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = BPrivate::OpenPlatformModule(kModuleName);
        if (handle == nullptr)
            return;
        loaded = Find(handle, "velnor_xkb_describe_layout", &module.describeLayout) &&
                 Find(handle, "velnor_xkb_describe_x11_layout", &module.describeX11Layout) &&
                 Find(handle, "velnor_x11_rules_names", &module.x11RulesNames) &&
                 Find(handle, "velnor_x11_open", &module.x11Open) &&
                 Find(handle, "velnor_x11_borrow", &module.x11Borrow) &&
                 Find(handle, "velnor_x11_await_key", &module.x11AwaitKey) &&
                 Find(handle, "velnor_x11_lock_group", &module.x11LockGroup) &&
                 Find(handle, "velnor_x11_give_back", &module.x11GiveBack) &&
                 Find(handle, "velnor_x11_close", &module.x11Close);
    });
    return loaded ? &module : nullptr;
}

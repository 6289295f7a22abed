// The X server's keyboard layout, as it announces it on the root window:
// _XKB_RULES_NAMES holds rules, model, layout, variant and options, each
// ended by a zero byte, with comma-separated lists for several layouts.
#include <XkbModule.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kRulesNamesAtom[] = "_XKB_RULES_NAMES";
// The property is a few dozen bytes; more than this is no keyboard's.
constexpr uint32_t kMaxPropertyWords = 1024;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The first entry of a comma-separated list: the layout in force when the
// session starts.
std::string FirstOf(const std::string& list) {
    return list.substr(0, list.find(','));
}

void CopyOut(const std::string& text, char* into, size_t size) {
    std::strncpy(into, text.c_str(), size - 1);
    into[size - 1] = '\0';
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
velnor_x11_rules_names(char* layout, char* variant, char* options, size_t size) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0' || size == 0)
        return false;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(
        xcb_connect(display, &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; i++)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return false;

    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection.get(),
        xcb_intern_atom(connection.get(), 1, sizeof kRulesNamesAtom - 1, kRulesNamesAtom), nullptr);
    if (atom == nullptr)
        return false;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(connection.get(),
                               xcb_get_property(connection.get(), 0, screens.data->root, name,
                                                XCB_ATOM_STRING, 0, kMaxPropertyWords),
                               nullptr);
    if (property == nullptr)
        return false;
    const char* bytes = static_cast<const char*>(xcb_get_property_value(property));
    const int length = xcb_get_property_value_length(property);
    std::vector<std::string> fields;
    std::string field;
    for (int i = 0; i < length; i++) {
        if (bytes[i] == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += bytes[i];
        }
    }
    fields.push_back(field);
    std::free(property);
    // rules, model, layout, variant, options
    if (fields.size() < 3 || FirstOf(fields[2]).empty())
        return false;
    CopyOut(FirstOf(fields[2]), layout, size);
    CopyOut(fields.size() > 3 ? FirstOf(fields[3]) : std::string(), variant, size);
    CopyOut(fields.size() > 4 ? fields[4] : std::string(), options, size);
    return true;
}

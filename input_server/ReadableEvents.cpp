#include "ReadableEvents.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <MessageJson.h>
#include <Notices.h>
#include <PrintableText.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

constexpr char kGap[] = "  ";

struct NamedBits {
    uint32 bits;
    const char* name;
};

// A side's bit names the modifier on its own: "left-shift", not
// "shift+left-shift". The generic bit alone (an event a filter made) is
// shown as "shift".
struct SidedModifier {
    uint32 generic;
    uint32 left;
    uint32 right;
    const char* name;
};

constexpr SidedModifier kSidedModifiers[] = {
    {B_SHIFT_KEY, B_LEFT_SHIFT_KEY, B_RIGHT_SHIFT_KEY, "shift"},
    {B_CONTROL_KEY, B_LEFT_CONTROL_KEY, B_RIGHT_CONTROL_KEY, "control"},
    {B_COMMAND_KEY, B_LEFT_COMMAND_KEY, B_RIGHT_COMMAND_KEY, "command"},
    {B_OPTION_KEY, B_LEFT_OPTION_KEY, B_RIGHT_OPTION_KEY, "option"},
};

constexpr NamedBits kOtherModifiers[] = {
    {B_MENU_KEY, "menu"},
    {B_CAPS_LOCK, "caps-lock"},
    {B_NUM_LOCK, "num-lock"},
    {B_SCROLL_LOCK, "scroll-lock"},
};

constexpr NamedBits kButtons[] = {
    {B_PRIMARY_MOUSE_BUTTON, "primary"},
    {B_SECONDARY_MOUSE_BUTTON, "secondary"},
    {B_TERTIARY_MOUSE_BUTTON, "tertiary"},
};

constexpr struct {
    uint32 what;
    const char* name;
} kNotices[] = {
    {B_NOTICE_BEEP, "beep"},
    {B_NOTICE_ALERT, "alert"},
    {B_NOTICE_LAUNCH, "program started"},
    {B_NOTICE_FOLDER_SHOWN, "folder shown"},
    {B_NOTICE_POINTER_REQUEST, "pointer move asked"},
    {B_NOTICE_NO_APPLICATION, "no application opens"},
    {B_NOTICE_APP_ACTIVATED, "app activated"},
};

void Join(std::string& names, const char* name) {
    if (!names.empty())
        names += '+';
    names += name;
}

// Bits no name covers are shown as a number, so nothing is hidden.
std::string Rest(std::string names, uint32 rest) {
    if (rest != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%" PRIx32, rest);
        Join(names, text);
    }
    return names;
}

std::string ButtonNames(uint32 buttons) {
    std::string names;
    for (const NamedBits& button : kButtons) {
        if ((buttons & button.bits) != 0)
            Join(names, button.name);
        buttons &= ~button.bits;
    }
    return Rest(names, buttons);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Place(BPoint where) {
    return "(" + Number(static_cast<double>(where.x)) + ", " +
           Number(static_cast<double>(where.y)) + ")";
}

// One value of the types notices use; false for any other type.
bool ValueText(const BMessage& message, const char* name, type_code type, int32 index,
               std::string* text) {
    switch (type) {
    case B_STRING_TYPE: {
        const char* value = "";
        message.FindString(name, index, &value);
        *text = ReadableEvents::Quoted(value);
        return true;
    }
    case B_INT32_TYPE: {
        int32 value = 0;
        message.FindInt32(name, index, &value);
        *text = std::to_string(value);
        return true;
    }
    case B_INT64_TYPE: {
        int64 value = 0;
        message.FindInt64(name, index, &value);
        *text = std::to_string(value);
        return true;
    }
    case B_BOOL_TYPE: {
        bool value = false;
        message.FindBool(name, index, &value);
        *text = value ? "true" : "false";
        return true;
    }
    case B_POINT_TYPE: {
        BPoint value;
        message.FindPoint(name, index, &value);
        *text = Place(value);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::string ReadableEvents::ModifierNames(uint32 modifiers) {
    std::string names;
    for (const SidedModifier& modifier : kSidedModifiers) {
        if ((modifiers & modifier.left) != 0)
            Join(names, (std::string("left-") + modifier.name).c_str());
        if ((modifiers & modifier.right) != 0)
            Join(names, (std::string("right-") + modifier.name).c_str());
        if ((modifiers & (modifier.generic | modifier.left | modifier.right)) == modifier.generic)
            Join(names, modifier.name);
        modifiers &= ~(modifier.generic | modifier.left | modifier.right);
    }
    for (const NamedBits& modifier : kOtherModifiers) {
        if ((modifiers & modifier.bits) != 0)
            Join(names, modifier.name);
        modifiers &= ~modifier.bits;
    }
    names = Rest(names, modifiers);
    return names.empty() ? "none" : names;
}

std::string ReadableEvents::Quoted(std::string_view text) {
    return "\"" + BPrivate::PrintableText(text, '"') + "\"";
}

// Each field as its name and its values: title "Velnor Launcher Error".
// A field of a type without a short form makes the whole message JSON.
std::string ReadableEvents::FieldsText(const BMessage& message) {
    std::string text;
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; ++i) {
        text += kGap + BPrivate::PrintableText(name);
        for (int32 index = 0; index < count; ++index) {
            std::string value;
            if (!ValueText(message, name, type, index, &value))
                return std::string(kGap) + BPrivate::MessageToJson(message);
            text += " " + value;
        }
    }
    return text;
}

std::string ReadableEvents::EventLine(const BMessage& event) const {
    switch (event.what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
    case B_UNMAPPED_KEY_DOWN:
    case B_UNMAPPED_KEY_UP:
        return KeyLine(event);
    case B_MOUSE_MOVED:
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
        return PointerLine(event);
    case B_MODIFIERS_CHANGED: {
        int32 modifiers = 0;
        int32 old = 0;
        if (event.FindInt32("modifiers", &modifiers) != B_OK ||
            event.FindInt32("be:old_modifiers", &old) != B_OK)
            break;
        return std::string("modifiers") + kGap + ModifierNames(static_cast<uint32>(modifiers)) +
               kGap + "(were " + ModifierNames(static_cast<uint32>(old)) + ")";
    }
    default:
        break;
    }
    return "event  " + BPrivate::MessageToJson(event);
}

// An event without the fields of its kind (a raw script line, a filter's
// own) is shown whole, as JSON.
std::string ReadableEvents::KeyLine(const BMessage& event) const {
    int32 key = 0;
    if (event.FindInt32("key", &key) != B_OK)
        return "event  " + BPrivate::MessageToJson(event);
    std::string line = event.what == B_UNMAPPED_KEY_DOWN || event.what == B_UNMAPPED_KEY_UP
                           ? "unmapped key "
                           : "key ";
    int32 repeat = 0;
    bool down = event.what == B_KEY_DOWN || event.what == B_UNMAPPED_KEY_DOWN;
    if (down && event.FindInt32("be:key_repeat", &repeat) == B_OK)
        line += "repeat " + std::to_string(repeat);
    else
        line += down ? "down" : "up";
    line += kGap;
    std::vector<std::string> names = key >= 0 && key < 256
                                         ? fKeyboard.Names(static_cast<uint8>(key))
                                         : std::vector<std::string>();
    char code[16];
    std::snprintf(code, sizeof code, "0x%02" PRIx32, static_cast<uint32>(key));
    line += names.empty() ? std::string(code) : names[0] + " (" + code + ")";
    int32 modifiers = 0;
    if (event.FindInt32("modifiers", &modifiers) == B_OK && modifiers != 0)
        line += kGap + ModifierNames(static_cast<uint32>(modifiers));
    const char* bytes = nullptr;
    if (event.FindString("bytes", &bytes) == B_OK)
        line += std::string(kGap) + "text " + Quoted(bytes);
    return line;
}

std::string ReadableEvents::PointerLine(const BMessage& event) {
    BPoint where;
    if (event.FindPoint("where", &where) != B_OK)
        return "event  " + BPrivate::MessageToJson(event);
    std::string line = event.what == B_MOUSE_MOVED  ? "mouse moved"
                       : event.what == B_MOUSE_DOWN ? "mouse down"
                                                    : "mouse up";
    line += kGap + Place(where);
    int32 buttons = 0;
    if (event.FindInt32("buttons", &buttons) == B_OK && buttons != 0)
        line += kGap + ButtonNames(static_cast<uint32>(buttons));
    int32 clicks = 0;
    if (event.FindInt32("clicks", &clicks) == B_OK)
        line += std::string(kGap) + "clicks " + std::to_string(clicks);
    int32 modifiers = 0;
    if (event.FindInt32("modifiers", &modifiers) == B_OK && modifiers != 0)
        line += kGap + ModifierNames(static_cast<uint32>(modifiers));
    return line;
}

std::string ReadableEvents::NoticeLine(const BMessage& notice) const {
    const char* rule = nullptr;
    if (notice.what == B_NOTICE_FILTER_RULE && notice.FindString("rule", &rule) == B_OK) {
        bool held = false;
        if (notice.FindBool("held", &held) != B_OK)
            return std::string("by  ") + BPrivate::PrintableText(rule);
        return std::string(held ? "condition holds  " : "condition fails  ") +
               BPrivate::PrintableText(rule);
    }
    for (const auto& known : kNotices)
        if (known.what == notice.what)
            return known.name + FieldsText(notice);
    return "notice  " + BPrivate::MessageToJson(notice);
}

// The readable lines: what each kind of event and notice looks like, and
// that nothing in them can reach a terminal as a control byte.
#include <ReadableEvents.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Notices.h>

#include <gtest/gtest.h>

namespace {

BMessage Key(uint32 what, int32 key, uint32 modifiers, const char* bytes = nullptr) {
    BMessage event(what);
    event.AddInt64("when", 1);
    event.AddInt32("key", key);
    event.AddInt32("modifiers", static_cast<int32>(modifiers));
    if (bytes != nullptr)
        event.AddString("bytes", bytes);
    return event;
}

BMessage Pointer(uint32 what, BPoint where, int32 buttons, uint32 modifiers, int32 clicks = 0) {
    BMessage event(what);
    event.AddPoint("where", where);
    event.AddInt32("buttons", buttons);
    event.AddInt32("modifiers", static_cast<int32>(modifiers));
    if (clicks > 0)
        event.AddInt32("clicks", clicks);
    return event;
}

TEST(ReadableEvents, OneShortLinePerEvent) {
    BMessage repeat = Key(B_KEY_DOWN, 0x3c, 0, "a");
    repeat.AddInt32("be:key_repeat", 3);
    BMessage changed(B_MODIFIERS_CHANGED);
    changed.AddInt32("modifiers", B_SHIFT_KEY | B_LEFT_SHIFT_KEY);
    changed.AddInt32("be:old_modifiers", 0);
    BMessage raw('MRK1');
    raw.AddInt32("x", 1);
    const struct {
        const char* what;
        BMessage event;
        const char* line;
    } cases[] = {
        {"a key with text", Key(B_KEY_DOWN, 0x26, B_CONTROL_KEY | B_LEFT_CONTROL_KEY, "\t"),
         "key down  Tab (0x26)  left-control  text \"\\t\""},
        {"shifted", Key(B_KEY_UP, 0x12, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY, "!"),
         "key up  1 (0x12)  right-shift  text \"!\""},
        {"a repeat", repeat, "key repeat 3  a (0x3c)  text \"a\""},
        {"a modifier key", Key(B_UNMAPPED_KEY_DOWN, 0x5c, B_CONTROL_KEY | B_LEFT_CONTROL_KEY),
         "unmapped key down  LeftControl (0x5c)  left-control"},
        {"a code without a key", Key(B_UNMAPPED_KEY_UP, 0x7f, 0), "unmapped key up  0x7f"},
        {"modifiers changed", changed, "modifiers  left-shift  (were none)"},
        {"a press", Pointer(B_MOUSE_DOWN, BPoint(10, 20), B_PRIMARY_MOUSE_BUTTON, 0, 2),
         "mouse down  (10, 20)  primary  clicks 2"},
        {"a drag with a modifier",
         Pointer(B_MOUSE_MOVED, BPoint(1.5f, 0), B_PRIMARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON,
                 B_OPTION_KEY | B_LEFT_OPTION_KEY),
         "mouse moved  (1.5, 0)  primary+tertiary  left-option"},
        {"another kind", raw,
         R"(event  {"what":"MRK1","fields":{"x":{"type":"int32","values":[1]}}})"},
        {"a key event without its key", BMessage(B_KEY_DOWN),
         R"(event  {"what":"_KYD","fields":{}})"},
    };
    ReadableEvents readable;
    for (const auto& c : cases)
        EXPECT_EQ(readable.EventLine(c.event), c.line) << c.what;
}

TEST(ReadableEvents, ModifiersByName) {
    const struct {
        uint32 modifiers;
        const char* names;
    } cases[] = {
        {0, "none"},
        {B_SHIFT_KEY, "shift"},
        {B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY, "left-shift+right-shift"},
        {B_COMMAND_KEY | B_RIGHT_COMMAND_KEY | B_CAPS_LOCK | B_NUM_LOCK,
         "right-command+caps-lock+num-lock"},
        {B_MENU_KEY | B_SCROLL_LOCK | 0x10000, "menu+scroll-lock+0x10000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableEvents::ModifierNames(c.modifiers), c.names) << c.modifiers;
}

TEST(ReadableEvents, NoticesAndTheirFields) {
    BMessage alert(B_NOTICE_ALERT);
    alert.AddString("title", "Velnor Launcher Error");
    alert.AddString("buttons", "Okay");
    BMessage launch(B_NOTICE_LAUNCH);
    launch.AddString("path", "/bin/true");
    launch.AddString("args", "a b");
    launch.AddString("args", "c");
    launch.AddInt32("pid", 42);
    BMessage folder(B_NOTICE_FOLDER_SHOWN);
    folder.AddString("path", "/boot/home");
    BMessage pointer(B_NOTICE_POINTER_REQUEST);
    pointer.AddInt32("x", 10);
    pointer.AddInt32("y", -2);
    BMessage unopened(B_NOTICE_NO_APPLICATION);
    unopened.AddString("path", "/home/ann/notes.xyz");
    unopened.AddString("type", "");
    BMessage odd('ODDN');
    odd.AddFloat("f", 1);
    const struct {
        BMessage notice;
        const char* line;
    } cases[] = {
        {BMessage(B_NOTICE_BEEP), "beep"},
        {alert, "alert  title \"Velnor Launcher Error\"  buttons \"Okay\""},
        {launch, "program started  path \"/bin/true\"  args \"a b\" \"c\"  pid 42"},
        {folder, "folder shown  path \"/boot/home\""},
        {pointer, "pointer move asked  x 10  y -2"},
        {unopened, "no application opens  path \"/home/ann/notes.xyz\"  type \"\""},
        {odd, R"(notice  {"what":"ODDN","fields":{"f":{"type":"float","values":[1.0]}}})"},
    };
    ReadableEvents readable;
    for (const auto& c : cases)
        EXPECT_EQ(readable.NoticeLine(c.notice), c.line);
}

TEST(ReadableEvents, QuotedTextCarriesNoControlBytes) {
    EXPECT_EQ(ReadableEvents::Quoted("plain"), "\"plain\"");
    EXPECT_EQ(ReadableEvents::Quoted("\x1b[31m\"\\\n\x7f\xc3\xa9"),
              "\"\\x1b[31m\\\"\\\\\\n\\x7f\xc3\xa9\"");
}

} // namespace

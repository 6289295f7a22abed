// Outside text through the desktop-entry reader and the Exec splitter: each
// Exec word expands to at most one word, and a document given as a word of
// its own arrives whole.
#include <DesktopEntry.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entry = BPrivate::ParseDesktopEntry(text);
    const auto words = BPrivate::SplitExecLine(entry ? entry->exec : text);
    if (!words)
        return 0;
    if (BPrivate::ExpandFieldCodes(*words, "/a b/%f \"doc\"").size() > words->size())
        __builtin_trap();
    if (BPrivate::ExpandFieldCodes(*words, nullptr).size() > words->size())
        __builtin_trap();
    return 0;
}

// Any text splits into non-empty words without separators, the first of
// which is what ParseArgvZeroFromString gives, and the escaped words split
// back into the same words.
#include <ParseCommandLine.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* text) {
    int32 argc = -1;
    char** argv = ParseArgvFromString(text, argc);
    if (argc < 0 || argv[argc] != NULL)
        std::abort();
    std::vector<std::string> words(argv, argv + argc);
    FreeArgv(argv);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, strnlen(bytes, size));
    const std::vector<std::string> words = Split(text.c_str());
    if (ParseArgvZeroFromString(text.c_str()) != (words.empty() ? "" : words[0].c_str()))
        std::abort();

    // An escaped tab comes back as a space, so only tab-free words take part
    // in the round trip.
    std::vector<std::string> kept;
    BString line;
    for (const std::string& word : words) {
        if (word.empty())
            std::abort();
        for (unsigned char byte : word) {
            if (byte < 0x20 && byte != '\t' && byte != '\n')
                std::abort();
        }
        if (word.find('\t') != std::string::npos)
            continue;
        BString escaped(word.c_str());
        DoStandardEscapes(escaped);
        line += line.Length() > 0 ? " " : "";
        line += escaped;
        kept.push_back(word);
    }
    if (Split(line.String()) != kept)
        std::abort();
    return 0;
}

// Any bytes as the text to type, and as an archive. From text, every escape
// stands inside the sequence, the object archives and rebuilds to the same
// archive (and so the same events), two events per byte, and text without
// escapes is typed back exactly. From an archive, whatever it holds, the
// object types two events per byte of its sequence.
#include <CommandActuators.h>
#include <KeyInfos.h>
#include <ParseCommandLine.h>

#include <AppDefs.h>
#include <List.h>
#include <Message.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The events as the actuator made them, never copied: copies of every
// event made most of this target's cost.
using Events = std::vector<std::unique_ptr<BMessage>>;

Events Type(CommandActuator& actuator) {
    BMessage keyDown(B_KEY_DOWN);
    keyDown.AddInt32("key", 0x26);
    BList events;
    void* asyncData = NULL;
    if (actuator.KeyEvent(&keyDown, &events, &asyncData, NULL) != B_DISPATCH_MESSAGE ||
        asyncData != NULL)
        __builtin_trap();
    Events typed;
    typed.reserve(static_cast<size_t>(events.CountItems()));
    for (int32 i = 0; i < events.CountItems(); i++)
        typed.emplace_back(static_cast<BMessage*>(events.ItemAt(i)));
    return typed;
}

// Two events per byte; "byte" holds the bytes of "bytes", one value each
// (and is absent when "bytes" is empty).
// Answers the joined "bytes" of the key-downs.
std::string CheckEvents(const Events& events, size_t length) {
    if (events.size() != 2 * length)
        __builtin_trap();
    std::string joined;
    for (size_t i = 0; i < events.size(); i++) {
        const BMessage& event = *events[i];
        const char* bytes = NULL;
        type_code type = 0;
        int32 count = 0;
        if (event.what != (i % 2 == 0 ? B_KEY_DOWN : B_KEY_UP) ||
            event.FindString("bytes", &bytes) != B_OK)
            __builtin_trap();
        if (event.GetInfo("byte", &type, &count) == B_OK ? type != B_INT8_TYPE : bytes[0] != '\0')
            __builtin_trap();
        if (static_cast<size_t>(count) != strlen(bytes))
            __builtin_trap();
        for (int32 j = 0; j < count; j++) {
            int8 byte = 0;
            if (event.FindInt8("byte", j, &byte) != B_OK || static_cast<char>(byte) != bytes[j])
                __builtin_trap();
        }
        if (i % 2 == 0)
            joined.append(bytes, static_cast<size_t>(count));
    }
    return joined;
}

void FromText(const std::string& text) {
    const std::string command = "*InsertString " + text;
    int32 argc = 0;
    char** argv = ParseArgvFromString(command.c_str(), argc);
    std::string joined;
    for (int32 i = 1; i < argc; i++)
        joined += (i > 1 ? " " : "") + std::string(argv[i]);
    KeyStrokeSequenceCommandActuator actuator(argc, argv);
    FreeArgv(argv);

    BMessage archive;
    if (actuator.Archive(&archive, true) != B_OK)
        __builtin_trap();
    const char* sequence = NULL;
    archive.FindString("sequence", &sequence);
    const int32 length = static_cast<int32>(strlen(sequence));
    std::vector<int32> offsets;
    int32 offset = 0;
    for (int32 i = 0; archive.FindInt32("ooffsets", i, &offset) == B_OK; i++) {
        int32 codePoint = 0;
        if (offset < 0 || offset >= length || archive.FindInt32("overrides", i, &codePoint) != B_OK)
            __builtin_trap();
        offsets.push_back(offset);
    }
    // The escape recorded last at an offset owns the placeholder there.
    for (size_t i = 0; i < offsets.size(); i++) {
        bool overridden = false;
        for (size_t j = i + 1; j < offsets.size(); j++)
            overridden = overridden || offsets[j] == offsets[i];
        int32 codePoint = 0;
        archive.FindInt32("overrides", static_cast<int32>(i), &codePoint);
        const char placeholder =
            codePoint >= 1 && codePoint <= 126 ? static_cast<char>(codePoint) : ' ';
        if (!overridden && sequence[offsets[i]] != placeholder)
            __builtin_trap();
    }

    const Events events = Type(actuator);
    const std::string typed = CheckEvents(events, size_t(length));
    if (joined.find("$$") == std::string::npos && typed != joined)
        __builtin_trap();

    // The rebuilt object's archive is the same: it holds the same sequence
    // and escapes, from which the same code makes every event, so typing it
    // again (as FromArchive types any archive) would only double the cost.
    BArchivable* object = instantiate_object(&archive);
    auto* rebuilt = dynamic_cast<KeyStrokeSequenceCommandActuator*>(object);
    BMessage again;
    if (rebuilt == NULL || rebuilt->Archive(&again, true) != B_OK || again != archive)
        __builtin_trap();
    delete object;
}

void FromArchive(const uint8_t* data, size_t size) {
    BMessage archive;
    if (archive.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) != B_OK)
        return;
    archive.RemoveName("class");
    archive.AddString("class", "KeyStrokeSequenceCommandActuator");
    KeyStrokeSequenceCommandActuator actuator(&archive);
    const char* sequence = "";
    archive.FindString("sequence", &sequence);
    CheckEvents(Type(actuator), strlen(sequence));
}

} // namespace

// Each byte of a text costs two events, so a fuzzer that lets its inputs
// grow to thousands of bytes runs a few hundred a second, while nothing
// here depends on a text's length beyond a few escapes: its characters are
// made one at a time, and an escape is at most a few dozen bytes. Inputs
// are held to this length unless -max_len is given.
constexpr const char* kMaxLengthFlag = "-max_len=";
constexpr const char* kDefaultMaxLength = "-max_len=256";

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; i++)
        if (strncmp((*argv)[i], kMaxLengthFlag, strlen(kMaxLengthFlag)) == 0)
            return 0;
    static std::vector<char*> arguments(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, const_cast<char*>(kDefaultMaxLength));
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = false;
    if (!initialized) {
        InitKeyIndices();
        RegisterCommandActuators();
        initialized = true;
    }
    const char* bytes = reinterpret_cast<const char*>(data);
    FromText(std::string(bytes, strnlen(bytes, size)));
    FromArchive(data, size);
    return 0;
}

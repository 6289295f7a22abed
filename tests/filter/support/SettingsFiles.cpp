#include "SettingsFiles.h"

#include <CommandActuators.h>
#include <ParseCommandLine.h>

#include <File.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

BMessage HotkeyEntry(int32 key, const BMessage& tester, const BMessage& actuator) {
    BMessage entry;
    entry.AddInt32("key", key);
    if (!actuator.IsEmpty())
        entry.AddMessage("act", &actuator);
    if (!tester.IsEmpty())
        entry.AddMessage("modtester", &tester);
    return entry;
}

BMessage SettingsWith(std::initializer_list<BMessage> entries) {
    BMessage settings;
    for (const BMessage& entry : entries)
        settings.AddMessage("spec", &entry);
    return settings;
}

BMessage ArchiveOf(const BArchivable& object) {
    BMessage archive;
    if (object.Archive(&archive, true) != B_OK)
        throw std::runtime_error("cannot archive a test object");
    return archive;
}

BMessage TypingActuator(const char* text) {
    int32 argc = 0;
    char** argv = ParseArgvFromString(text, argc);
    BMessage archive = ArchiveOf(KeyStrokeSequenceCommandActuator(argc, argv));
    FreeArgv(argv);
    return archive;
}

void WriteSettingsInPlace(const std::string& path, const BMessage& settings) {
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK || settings.Flatten(&file) != B_OK)
        throw std::runtime_error("cannot write " + path);
}

void WriteBytesInPlace(const std::string& path, const std::string& bytes) {
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK || file.Write(bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("cannot write " + path);
}

TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "velnor-filter.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    fPath = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
}

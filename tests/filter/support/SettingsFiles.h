// Settings files for tests: hotkey entries, whole settings messages, and
// writing them in place (as the settings editor does, so the watched node
// stays the same) into a temporary folder.
#pragma once

#include <Archivable.h>
#include <Message.h>

#include <initializer_list>
#include <string>

// One "spec" entry; an empty archive leaves that field out.
BMessage HotkeyEntry(int32 key, const BMessage& tester, const BMessage& actuator);
BMessage SettingsWith(std::initializer_list<BMessage> entries);
BMessage ArchiveOf(const BArchivable& object);
// The archive of the typing command of an "*InsertString ..." command text.
BMessage TypingActuator(const char* text);

// Truncates and rewrites the file, keeping its node.
void WriteSettingsInPlace(const std::string& path, const BMessage& settings);
void WriteBytesInPlace(const std::string& path, const std::string& bytes);

// A fresh folder under the temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string Path(const char* leaf) const { return fPath + "/" + leaf; }
    const std::string& Path() const { return fPath; }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    std::string fPath;
};

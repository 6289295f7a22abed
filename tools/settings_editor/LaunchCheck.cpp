#include "LaunchCheck.h"

#include "TypingCheck.h"

#include <BootPaths.h>
#include <MimeAssociations.h>
#include <ParseCommandLine.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper than any multi command a person writes; the archive may come from
// anyone's settings file.
constexpr int kMaxDepth = 64;

// A first word that leads to a file that neither runs nor opens with an
// application starts nothing when the key is pressed.
bool StartsNothing(const std::string& target) {
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(target.c_str(), X_OK) == 0)
        return false;
    const std::string type = BPrivate::MimeTypeForFile(target);
    return type.empty() || !BPrivate::PreferredApplication(type);
}

std::string LaunchDoubt(const BMessage& command) {
    const char* word = nullptr;
    if (command.FindString("largv", 0, &word) != B_OK)
        return "the command is empty, so the key shows \"You didn't specify a command for this "
               "hotkey.\"";
    const BString target = FindLaunchTarget(word);
    if (target.Length() == 0)
        return "\"" + std::string(word) +
               "\" is not found (as a path, from ~ or on PATH), so the key shows \"Can't launch " +
               word + ", no such file exists.\" until it is there";
    if (StartsNothing(BPrivate::MapBootPath(target.String())))
        return "\"" + std::string(word) +
               "\" is not executable and no application opens its type, so the key starts "
               "nothing";
    return std::string();
}

std::string HandlerDoubt(const BMessage& command) {
    const char* type = "";
    command.FindString("mimeType", &type);
    if (type[0] == '\0')
        return "*LaunchHandler has no MIME type, so the key shows \"Can't launch handler for , no "
               "such MIME type exists.\"";
    if (BPrivate::PreferredApplication(type))
        return std::string();
    return "no application opens the MIME type \"" + std::string(type) +
           "\" (no mimeapps.list names one), so the key shows \"Can't launch handler for " + type +
           ", no such MIME type exists.\"";
}

void Check(const BMessage& command, int depth, int line, size_t column,
           std::vector<Diagnostic>* diagnostics) {
    const char* className = "";
    command.FindString("class", &className);
    const std::string name = className;
    std::string doubt;
    if (name == "LaunchCommandActuator")
        doubt = LaunchDoubt(command);
    else if (name == "MIMEHandlerCommandActuator")
        doubt = HandlerDoubt(command);
    else if (name == "KeyStrokeSequenceCommandActuator")
        doubt = TypingDoubt(command);
    else if (name == "MultiCommandActuator" && depth < kMaxDepth) {
        BMessage sub;
        for (int32 i = 0; command.FindMessage("subs", i, &sub) == B_OK; i++)
            Check(sub, depth + 1, line, column, diagnostics);
    }
    if (!doubt.empty())
        diagnostics->push_back(Diagnostic{line, column, true, doubt});
}

} // namespace

void CheckLaunches(const BMessage& command, int line, size_t column,
                   std::vector<Diagnostic>* diagnostics) {
    Check(command, 0, line, column, diagnostics);
}

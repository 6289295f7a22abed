// velnor-settings: the settings editor for the command line. Bindings are
// written as readable lines (docs/bindings.md) and stored in the settings
// file the hotkey add-on watches.
#include "BindingsText.h"
#include "ConditionText.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyCommandMap.h>
#include <KeyInfos.h>

#include <BootPaths.h>
#include <Entry.h>
#include <File.h>
#include <FileReplacement.h>
#include <FocusTracker.h>
#include <Notices.h>
#include <PrintableText.h>
#include <StorageStatus.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
// check: no error, but something a person should look at.
constexpr int kWarningsOnly = 3;
// Far more than any bindings text or settings file a person keeps.
constexpr size_t kMaxFileSize = 64 << 20;

constexpr char kUsage[] =
    "Usage: velnor-settings list [FILE]\n"
    "       velnor-settings check FILE\n"
    "       velnor-settings apply [--settings PATH] FILE\n"

    "       velnor-settings add [--settings PATH] BINDING...\n"
    "       velnor-settings remove [--settings PATH] N\n"
    "       velnor-settings apps [--follow]\n"
    "\n"
    "Shows and changes the hotkey bindings as text, one binding a line:\n"
    "  KEY CONDITION = COMMAND      for example:  Tab control !shift = *Beep\n"
    "  KEY CONDITION ; KEY CONDITION = COMMAND  a chain: x control ; c always = *Beep\n"
    "A condition may also name the focused application (F1 control app=firefox);\n"
    "docs/bindings.md describes the form. The settings file is the one the\n"
    "hotkey add-on reads, $XDG_CONFIG_HOME/velnor_settings (else\n"
    "~/.config/velnor_settings), unless --settings names another. Every write\n"
    "goes to a new file renamed over the old one, which the add-on picks up.\n"
    "\n"
    "  list    print the bindings of a settings file as text\n"
    "  check   report every error of a bindings text, by line and column\n"
    "  apply   check a bindings text, then make the settings file hold it\n"
    "  add     append one binding to the settings file\n"
    "  remove  remove the N-th binding (counted from 1, as list shows them)\n"
    "  apps    print the focused application as a condition names it\n"
    "\n"
    "\"velnor-settings COMMAND --help\" says more about each.\n";

struct Command {
    const char* name;
    const char* help;
    int (*run)(const std::vector<std::string>& arguments, const std::string& settings);
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "velnor-settings: %s\n", what.c_str());
    return kFailure;
}

int UsageError(const std::string& what) {
    std::fprintf(stderr, "velnor-settings: %s; see --help\n", what.c_str());
    return kUsageError;
}

// Standard input, as "-" names it among the FILEs.
constexpr char kStandardInput[] = "-";

// The name a FILE is reported by.
std::string Shown(const std::string& path) {
    return path == kStandardInput ? "<stdin>" : path;
}

// The whole of a file, refused past kMaxFileSize. Any file that can be read
// to its end will do (a pipe, /dev/stdin, "-" for standard input), so that
// a bindings text can come from another program.
bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    const bool standardInput = path == kStandardInput;
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read " + path + ": " +
                 (errno == ENOENT ? std::string("there is no such file")
                                  : strerror_status(BPrivate::StatusFromErrno(errno)));
        return false;
    }
    char chunk[65536];
    ssize_t count = 0;
    while ((count = read(fd, chunk, sizeof chunk)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        bytes->append(chunk, static_cast<size_t>(count));
        if (bytes->size() > kMaxFileSize) {
            *error = Shown(path) + " is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
            break;
        }
    }
    const int readError = errno;
    if (!standardInput)
        close(fd);
    if (count < 0) {
        *error = "cannot read " + Shown(path) + ": " +
                 strerror_status(BPrivate::StatusFromErrno(readError));
        return false;
    }
    return bytes->size() <= kMaxFileSize;
}

// The settings message of the file; a file that is not there is an empty
// one when missingIsEmpty is set.
bool ReadSettings(const std::string& path, bool missingIsEmpty, BMessage* settings,
                  std::string* error) {
    if (!BEntry(path.c_str(), true).Exists()) {
        if (missingIsEmpty)
            return true;
        *error = "there is no settings file " + path + " yet (velnor-settings add makes one)";
        return false;
    }
    std::string bytes;
    if (!ReadFile(path, &bytes, error))
        return false;
    if (settings->Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != B_OK) {
        *error = path + " is not a settings file (no flattened message)";
        return false;
    }
    // A damaged type code leaves a message without one entry: writing it
    // back would lose them all.
    type_code type = 0;
    if (settings->GetInfo("spec", &type) == B_OK && type != B_MESSAGE_TYPE) {
        settings->MakeEmpty();
        *error = path + " is damaged: its \"spec\" field, which holds the bindings, holds no "
                        "messages";
        return false;
    }
    return true;
}

// Writes the settings with these entries as their "spec"; the code and the
// other fields, which another editor may keep there, stay as they were.
int WriteSettings(const std::string& path, BMessage settings,
                  const std::vector<BMessage>& entries) {
    // The add-on's settings folder may not be there yet on a new account;
    // it is made private, as the XDG folders should be.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (path == BPrivate::MapBootPath(VELNOR_SETTINGS_PATH) &&
        !std::filesystem::exists(folder, ignored) &&
        std::filesystem::create_directories(folder, ignored))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    settings.RemoveName("spec");
    for (const BMessage& entry : entries)
        settings.AddMessage("spec", &entry);
    std::string error;
    if (BPrivate::ReplaceFileWithMessage(path.c_str(), settings, &error) != B_OK)
        return Fail(error + "; " + path + " is left as it was");
    return 0;
}

// Prints every diagnostic as "where:line:column: error: what"; true when
// none is an error.
bool Report(const std::string& where, const std::vector<Diagnostic>& diagnostics) {
    bool clean = true;
    for (const Diagnostic& diagnostic : diagnostics) {
        std::fprintf(stderr, "%s:%d:%zu: %s: %s\n", where.c_str(), diagnostic.line,
                     diagnostic.column, diagnostic.warning ? "warning" : "error",
                     diagnostic.message.c_str());
        clean = clean && diagnostic.warning;
    }
    return clean;
}

bool ParseFile(const std::string& path, std::vector<BMessage>* entries, std::string* error,
               size_t* warnings = nullptr) {
    std::string text;
    if (!ReadFile(path, &text, error))
        return false;
    std::vector<Diagnostic> diagnostics;
    *entries = ParseBindings(text, &diagnostics);
    if (!Report(Shown(path), diagnostics)) {
        *error = Shown(path) + " has errors";
        return false;
    }
    if (warnings != nullptr)
        *warnings = diagnostics.size();
    return true;
}

int List(const std::vector<std::string>& arguments, const std::string& settingsPath) {
    if (arguments.size() > 1)
        return UsageError("list takes one FILE at most");
    const std::string path = arguments.empty() ? settingsPath : arguments[0];
    // A settings file not made yet holds no bindings: nothing to list.
    if (!BEntry(path.c_str(), true).Exists()) {
        std::fprintf(stderr,
                     "velnor-settings: there is no settings file at %s yet, so there are no "
                     "bindings; \"velnor-settings add BINDING\" makes one\n",
                     path.c_str());
        return 0;
    }
    BMessage settings;
    std::string error;
    if (!ReadSettings(path, false, &settings, &error))
        return Fail(error);
    std::fputs(BindingsTextOf(settings).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailure;
}

int Check(const std::vector<std::string>& arguments, const std::string&) {
    if (arguments.size() != 1)
        return UsageError("check takes one FILE");
    std::vector<BMessage> entries;
    std::string error;
    size_t warnings = 0;
    if (!ParseFile(arguments[0], &entries, &error, &warnings))
        return Fail(error);
    std::printf("%s: %zu binding%s, no errors", Shown(arguments[0]).c_str(), entries.size(),
                entries.size() == 1 ? "" : "s");
    if (warnings > 0)
        std::printf(", %zu warning%s", warnings, warnings == 1 ? "" : "s");
    std::printf("\n");
    return warnings > 0 ? kWarningsOnly : 0;
}

int Apply(const std::vector<std::string>& arguments, const std::string& settingsPath) {
    if (arguments.size() != 1)
        return UsageError("apply takes one FILE");
    std::vector<BMessage> entries;
    std::string error;
    if (!ParseFile(arguments[0], &entries, &error))
        return Fail(error + "; nothing is written");
    // A file that cannot be read as settings is replaced whole: that is
    // what apply is for, but what it held is lost, so it is said.
    BMessage settings;
    if (!ReadSettings(settingsPath, true, &settings, &error)) {
        std::fprintf(stderr, "velnor-settings: %s; it is replaced whole\n", error.c_str());
        settings = BMessage();
    }
    return WriteSettings(settingsPath, settings, entries);
}

int Add(const std::vector<std::string>& arguments, const std::string& settingsPath) {
    if (arguments.empty())
        return UsageError("add needs a BINDING");
    std::string line;
    for (const std::string& word : arguments)
        line += (line.empty() ? "" : " ") + word;
    std::vector<Diagnostic> diagnostics;
    std::vector<BMessage> added = ParseBindings(line, &diagnostics);
    if (!Report("binding", diagnostics))
        return Fail("the binding has errors; nothing is written");
    if (added.size() != 1)
        return Fail("add takes one binding, such as: Tab control !shift = *Beep");
    BMessage settings;
    std::string error;
    if (!ReadSettings(settingsPath, true, &settings, &error))
        return Fail(error + "; nothing is written");
    std::vector<BMessage> entries = HotkeyEntriesOf(settings);
    entries.push_back(added[0]);
    return WriteSettings(settingsPath, settings, entries);
}

int Remove(const std::vector<std::string>& arguments, const std::string& settingsPath) {
    if (arguments.size() != 1)
        return UsageError("remove takes one N");
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(arguments[0].c_str(), &end, 10);
    if (arguments[0].empty() || *end != '\0' || errno != 0 || number < 1)
        return UsageError("N is the number of a binding, counted from 1, not \"" +
                          BPrivate::PrintableText(arguments[0]) + "\"");
    BMessage settings;
    std::string error;
    if (!ReadSettings(settingsPath, false, &settings, &error))
        return Fail(error);
    std::vector<BMessage> entries = HotkeyEntriesOf(settings);
    if (static_cast<unsigned long long>(number) > entries.size())
        return Fail("there is no binding " + arguments[0] + ": " + settingsPath + " holds " +
                    std::to_string(entries.size()));
    entries.erase(entries.begin() + (number - 1));
    return WriteSettings(settingsPath, settings, entries);
}

// How long the desktop may take to tell which window has the focus.
constexpr auto kFocusAnswerTime = std::chrono::seconds(3);
constexpr auto kFocusLook = std::chrono::milliseconds(20);

// The condition that holds in the application, and the window's title.
std::string FocusLine(const std::string& appId, const std::string& title) {
    if (appId.empty())
        return "no application has the focus\n";
    return "app=" + AppNameText(appId) + "  \"" + BPrivate::PrintableText(title, '"') + "\"\n";
}

void PrintFocusNotice(const BMessage& notice, void*) {
    const char* appId = "";
    const char* title = "";
    if (notice.what != B_NOTICE_APP_ACTIVATED)
        return;
    notice.FindString("signature", &appId);
    notice.FindString("title", &title);
    std::fputs(FocusLine(appId, title).c_str(), stdout);
    std::fflush(stdout);
}

int Apps(const std::vector<std::string>& arguments, const std::string&) {
    const bool follow = arguments.size() == 1 && arguments[0] == "--follow";
    if (!arguments.empty() && !follow)
        return UsageError("apps takes --follow at most");
    if (follow)
        BPrivate::SetNoticeHook(PrintFocusNotice, nullptr);
    BPrivate::StartFocusTracker();
    const auto deadline = std::chrono::steady_clock::now() + kFocusAnswerTime;
    while (BPrivate::FocusSourceName()[0] == '\0' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kFocusLook);
    if (BPrivate::FocusSourceName()[0] == '\0') {
        BPrivate::SetNoticeHook(nullptr, nullptr);
        return Fail("no desktop tells which application has the focus (X11 with an EWMH "
                    "window manager, a wlroots compositor, KWin, or GNOME Shell with the "
                    "velnor-focus extension; docs/focused-application.md)");
    }
    if (!follow) {
        BPrivate::ActiveWindow window;
        BPrivate::LastActiveWindow(&window);
        std::fputs(FocusLine(window.appId, window.title).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kFailure;
    }
    // Each change is printed by the hook, on the tracker's thread, until
    // the tool is ended.
    while (true)
        pause();
}

constexpr Command kCommands[] = {
    {"list",
     "Usage: velnor-settings list [FILE]\n"
     "\n"
     "Prints the bindings of the settings file FILE (by default the add-on's)\n"
     "as text, one binding a line, in the file's order. A binding the text\n"
     "form cannot show exactly is printed as a comment and a \"#json\" line\n"
     "holding it, which apply keeps as it is. The output is a bindings text:\n"
     "edit it and give it to apply.\n",
     List},
    {"check",
     "Usage: velnor-settings check FILE\n"
     "\n"
     "Reads the bindings text FILE and reports every error with its line and\n"
     "column: an unknown key name, a condition that does not parse, a\n"
     "missing \"=\", a \"#json\" line that is no message. Warnings, which\n"
     "do not stop apply: a command keyword that the commands do not know\n"
     "(the binding beeps), an empty command, a program that is not found (as\n"
     "a path, from ~ or on PATH) or cannot run, a MIME type that no\n"
     "application opens, a *Key or *TapHold key name that no key has,\n"
     "text to type that is not UTF-8, or that has characters no key of\n"
     "the keyboard layout types. Exit status 0 when all is well, 3 when\n"
     "there are warnings but no error, 1 when there is an error, 2 for a\n"
     "wrong command line. Writes nothing. FILE may be - for standard input,\n"
     "or a pipe.\n",
     Check},
    {"apply",
     "Usage: velnor-settings apply [--settings PATH] FILE\n"
     "\n"
     "Checks the bindings text FILE and, when it has no error, makes the\n"
     "settings file (the add-on's, or PATH) hold exactly its bindings, in\n"
     "order. On any error nothing is written. The new settings are written\n"
     "beside the old and renamed over them. FILE may be - for standard\n"
     "input, or a pipe. A settings file that cannot be read, or is damaged,\n"
     "is replaced whole, and apply says so; add and remove leave such a file\n"
     "alone.\n",
     Apply},
    {"add",
     "Usage: velnor-settings add [--settings PATH] BINDING...\n"
     "\n"
     "Appends one binding to the settings file (the add-on's, or PATH),\n"
     "which is made when it is not there. The words are joined with blanks\n"
     "into one binding line, for example:\n"
     "  velnor-settings add 'Tab control !shift = *Beep'\n",
     Add},
    {"remove",
     "Usage: velnor-settings remove [--settings PATH] N\n"
     "\n"
     "Removes the N-th binding (counted from 1, in the order list prints\n"
     "them) from the settings file (the add-on's, or PATH).\n",
     Remove},
    {"apps",
     "Usage: velnor-settings apps [--follow]\n"
     "\n"
     "Prints the application whose window has the focus, as the condition\n"
     "that holds in it (app=firefox), and the window's title. The desktop is\n"
     "asked as the add-on asks it: X11's window manager, a wlroots\n"
     "compositor, KWin, or GNOME Shell with the velnor-focus extension\n"
     "(docs/focused-application.md). With --follow, prints a line for every\n"
     "change of the focus until it is ended. Exit status 1 when no desktop\n"
     "answers within 3 seconds.\n",
     Apps},
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (words[0] == candidate.name)
            command = &candidate;
    }
    if (command == nullptr)
        return UsageError("unknown command \"" + BPrivate::PrintableText(words[0]) + "\"");
    words.erase(words.begin());
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::fputs(command->help, stdout);
        return 0;
    }
    std::string settingsPath = BPrivate::MapBootPath(VELNOR_SETTINGS_PATH);
    if (!words.empty() && words[0] == "--settings") {
        if (words.size() < 2)
            return UsageError("--settings needs a PATH");
        settingsPath = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }

    // Past a file-size limit a write fails, rather than ending the tool.
    signal(SIGXFSZ, SIG_IGN);
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    InitKeyIndices();
    return command->run(words, settingsPath);
}

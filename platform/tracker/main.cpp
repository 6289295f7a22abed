// Tracker: the platform's folder viewer. There is no file manager of the
// platform's own here, so it hands the folder to the desktop's (xdg-open)
// when there is a desktop, and always prints one notice line saying what it
// was asked to show, so that a person and a test see it.
#include <BootPaths.h>
#include <Message.h>
#include <MessageJson.h>
#include <Notices.h>
#include <ProgramSpawner.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kUsageError = 5;
constexpr int kFailure = 10;

void PrintUsage(FILE* stream) {
    std::fputs("Usage: Tracker FOLDER\n"
               "\n"
               "Shows FOLDER in the desktop's file manager when there is a desktop, and\n"
               "prints a notice line saying which folder it was asked to show.\n"
               "\n"
               "  --help  show this help\n",
               stream);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        PrintUsage(stderr);
        return kUsageError;
    }
    const char* folder = argv[1];

    BMessage notice(B_NOTICE_FOLDER_SHOWN);
    notice.AddString("path", folder);
    std::printf("%s\n", BPrivate::NoticeLine(notice).c_str());
    std::fflush(stdout);

    // The folder may be given as a platform path ("/boot/home/...").
    struct stat info;
    char* absolute = realpath(BPrivate::MapBootPath(folder).c_str(), nullptr);
    if (absolute == nullptr || stat(absolute, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "Tracker: %s is not a folder\n", folder);
        std::free(absolute);
        return kFailure;
    }
    // The absolute path never starts with a dash, so the file manager
    // cannot take it for an option.
    if (BPrivate::HasDesktopDisplay() && BPrivate::ProgramExists("xdg-open")) {
        BPrivate::SpawnOptions options;
        options.searchPath = true;
        options.quiet = true;
        BPrivate::SpawnProgram("xdg-open", {"xdg-open", absolute}, options, nullptr);
    }
    std::free(absolute);
    return 0;
}

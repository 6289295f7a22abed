#include <Roster.h>

#include <ApplicationRegistry.h>
#include <BootPaths.h>
#include <Entry.h>
#include <FocusTracker.h>
#include <Message.h>
#include <MimeAssociations.h>
#include <Notices.h>
#include <ProgramSpawner.h>

#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constinit const BRoster sRoster;

// The platform's folder viewer says what it shows through the notices of
// the process that starts it, so that the folder reaches that process's
// stream of notices like everything else; its own line is not needed then.
bool IsFolderViewer(const std::string& program) {
    // The same file, by its node: two stats, where resolving both paths
    // would read every folder's link on the way.
    struct stat viewer, started;
    return stat((BPrivate::SystemFolder() + "/Tracker").c_str(), &viewer) == 0 &&
           stat(program.c_str(), &started) == 0 && viewer.st_dev == started.st_dev &&
           viewer.st_ino == started.st_ino;
}

status_t Start(const std::string& program, const std::vector<std::string>& args, bool searchPath,
               team_id* appTeam) {
    const bool viewer = !searchPath && args.size() == 2 && IsFolderViewer(program);
    BPrivate::SpawnOptions options;
    options.searchPath = searchPath;
    options.quiet = viewer;
    // What a hotkey starts belongs to the user's session: it must outlive
    // the input server and the service that runs it.
    options.detached = true;
    pid_t child = -1;
    const status_t status = BPrivate::SpawnProgram(program, args, options, &child);
    if (status != B_OK)
        return status;

    BMessage notice(B_NOTICE_LAUNCH);
    notice.AddString("path", program.c_str());
    for (size_t i = 1; i < args.size(); i++)
        notice.AddString("args", args[i].c_str());
    notice.AddInt32("pid", static_cast<int32>(child));
    BPrivate::ReportNotice(notice);
    if (viewer) {
        BMessage shown(B_NOTICE_FOLDER_SHOWN);
        shown.AddString("path", args[1].c_str());
        BPrivate::ReportNotice(shown);
    }

    if (appTeam != nullptr)
        *appTeam = static_cast<team_id>(child);
    return B_OK;
}

// Runs a desktop entry's Exec line, with the document (if any) for its field
// codes and the extra arguments after everything else.
status_t StartApplication(const BPrivate::DesktopEntry& application, const char* document,
                          const std::vector<std::string>& extra, team_id* appTeam) {
    const auto words = BPrivate::SplitExecLine(application.exec);
    if (!words)
        return B_LAUNCH_FAILED;
    std::vector<std::string> args = BPrivate::ExpandFieldCodes(*words, document);
    if (args.empty())
        return B_LAUNCH_FAILED;
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(args[0], args, true, appTeam);
}

status_t LaunchEntry(const entry_ref* ref, const std::vector<std::string>& extra,
                     team_id* appTeam) {
    if (ref == nullptr || ref->path == nullptr)
        return B_BAD_VALUE;
    const std::string path = ref->path;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return B_ENTRY_NOT_FOUND;

    // A folder's application is the platform's folder viewer.
    if (S_ISDIR(info.st_mode)) {
        const std::string viewer = BPrivate::SystemFolder() + "/Tracker";
        return Start(viewer, {viewer, path}, false, appTeam);
    }
    if (S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0) {
        std::vector<std::string> args = {path};
        args.insert(args.end(), extra.begin(), extra.end());
        return Start(path, args, false, appTeam);
    }

    const std::string mimeType = BPrivate::MimeTypeForFile(path);
    const auto application =
        mimeType.empty() ? std::nullopt : BPrivate::PreferredApplication(mimeType);
    if (!application) {
        // Nobody else says that nothing opened it.
        BMessage notice(B_NOTICE_NO_APPLICATION);
        notice.AddString("path", path.c_str());
        notice.AddString("type", mimeType.c_str());
        BPrivate::ReportNotice(notice);
        return B_LAUNCH_FAILED;
    }
    return StartApplication(*application, path.c_str(), extra, appTeam);
}

} // namespace

const BRoster* be_roster = &sRoster;

status_t BRoster::Launch(const char* mimeType, BMessage* initialMessage, team_id* appTeam) const {
    if (mimeType == nullptr || mimeType[0] == '\0')
        return B_BAD_VALUE;
    if (initialMessage != nullptr)
        return B_UNSUPPORTED;
    // An application's signature is a MIME type too; one that runs is not
    // started a second time.
    if (BPrivate::FindApplication(mimeType, -1, nullptr, nullptr) == B_OK)
        return B_ALREADY_RUNNING;
    const auto application = BPrivate::PreferredApplication(mimeType);
    if (!application)
        return B_LAUNCH_FAILED;
    return StartApplication(*application, nullptr, {}, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage,
                         team_id* appTeam) const {
    if (initialMessage != nullptr)
        return B_UNSUPPORTED;
    return LaunchEntry(ref, {}, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args,
                         team_id* appTeam) const {
    if (argc < 0 || (argc > 0 && args == nullptr))
        return B_BAD_VALUE;
    std::vector<std::string> extra;
    for (int i = 0; i < argc; i++) {
        if (args[i] == nullptr)
            return B_BAD_VALUE;
        extra.emplace_back(args[i]);
    }
    return LaunchEntry(ref, extra, appTeam);
}

status_t BRoster::GetActiveAppInfo(app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    BPrivate::StartFocusTracker();
    BPrivate::ActiveWindow window;
    if (!BPrivate::LastActiveWindow(&window))
        return B_ERROR;
    *info = app_info();
    info->team = window.pid;
    std::memcpy(info->signature, window.appId, sizeof info->signature);
    return B_OK;
}

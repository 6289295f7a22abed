// BRoster: starts programs, opens documents with their preferred
// applications and starts the preferred application of a MIME type.
//
// Programs start with posix_spawn and exactly the arguments given, never
// through a shell. Documents and MIME types are resolved through the
// freedesktop associations of the XDG folders (the shared MIME globs,
// mimeapps.list and the desktop entries it names). Every start is reported
// as a B_NOTICE_LAUNCH notice, and every child is reaped in the background.
//
// GetActiveAppInfo answers which application has the focus, from a focus
// tracker that follows the running desktop on a thread of its own (the X
// window manager, a wlroots compositor, KWin, or GNOME Shell through a small
// extension; docs/focused-application.md tells how each is asked).
//
// Pass nullptr, not NULL, for the initial message of Launch(ref, ...): the
// integer NULL fits the argc overload as well, so the call is ambiguous.
#pragma once

#include <SupportDefs.h>

class BMessage;
struct entry_ref;

#define B_MIME_TYPE_LENGTH 241

// What the roster knows of a running application. On this platform a
// desktop application's signature is the id its desktop gives it: the class
// of the window's WM_CLASS on X11, the app_id on Wayland. Fields the desktop
// does not tell are -1 (team, the process id, when the window does not
// name its process).
struct app_info {
    thread_id thread = -1;
    team_id team = -1;
    port_id port = -1;
    uint32 flags = 0;
    char signature[B_MIME_TYPE_LENGTH] = {};
};

class BRoster {
public:
    constexpr BRoster() = default;

    // Starts the preferred application of the MIME type. B_ALREADY_RUNNING
    // when an application registered under the type as its signature runs
    // (it is left alone); B_BAD_VALUE for a NULL or empty type;
    // B_LAUNCH_FAILED when the type has no usable application; or the
    // error of the start. No initial message can be handed to a program
    // that is not a platform application: it must be NULL (else
    // B_UNSUPPORTED). appTeam, if given, receives the child's pid.
    status_t Launch(const char* mimeType, BMessage* initialMessage = nullptr,
                    team_id* appTeam = nullptr) const;

    // Starts the program the ref names, or opens the document with its
    // preferred application, or shows the folder in the folder viewer.
    // B_ENTRY_NOT_FOUND when nothing is there (nothing starts), B_BAD_VALUE
    // for a ref without a path, B_LAUNCH_FAILED for a document with no
    // usable application. As above for the initial message and appTeam.
    status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                    team_id* appTeam = nullptr) const;

    // The same with argc arguments for the program (for a document: for its
    // application, after the document).
    status_t Launch(const entry_ref* ref, int argc, const char* const* args,
                    team_id* appTeam = nullptr) const;

    // The application whose window has the focus, as last reported by the
    // desktop: never waits on the desktop and allocates nothing once the
    // tracker runs. The first call starts the tracker and may answer before
    // it has heard from the desktop. B_BAD_VALUE for a NULL info; B_ERROR
    // while no window has the focus or no desktop could be asked.
    status_t GetActiveAppInfo(app_info* info) const;

    BRoster(const BRoster&) = delete;
    BRoster& operator=(const BRoster&) = delete;
};

// The process's roster; never NULL. Constant-initialised, so it is there
// before any constructor of a loading library runs.
extern const BRoster* be_roster;

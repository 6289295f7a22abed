// Platform notices: things the platform did that a person should see on this
// Linux desktop, where there is no speaker, alert window or file manager of
// the platform's own: a beep, an alert, a program started, a folder shown, a
// pointer move requested with no input server to carry it out, a document
// that no application opens, another application's window taking the focus
// (once something asked the roster).
//
// A notice is a BMessage with one of the codes below. The input server
// installs a hook and prints each notice as a JSON line; without a hook the
// notices are kept so that a test can take them.
#pragma once

#include <Message.h>

#include <vector>

enum {
    B_NOTICE_BEEP = 'BEEP',            // no fields
    B_NOTICE_ALERT = 'ALRT',           // "title", "text", "buttons" (strings)
    B_NOTICE_LAUNCH = 'LNCH',          // "path", "args" (strings), "pid" (int32)
    B_NOTICE_FOLDER_SHOWN = 'FOLD',    // "path" (string)
    B_NOTICE_POINTER_REQUEST = 'PREQ', // "x", "y" (int32)
    B_NOTICE_NO_APPLICATION = 'NOAP',  // "path", "type" (strings; type empty when unknown)
    B_NOTICE_FILTER_RULE = 'RULE',     // "rule" (string), "held" (bool, when only weighed)
    B_NOTICE_APP_ACTIVATED = 'ACTV',   // "signature", "title", "source" (strings)
};

namespace BPrivate {

typedef void (*notice_hook)(const BMessage& notice, void* cookie);

// Installs (or with NULL removes) the hook that receives every notice, on
// the thread that reports it. Thread-safe.
void SetNoticeHook(notice_hook hook, void* cookie);

// Hands the notice to the hook, or keeps a copy when there is none.
void ReportNotice(const BMessage& notice);

// Makes the notices' own state now. An object made after this call is
// destroyed before that state when the process exits, so a thread of its
// that reports notices until its destructor ends never finds them gone.
void PrepareNotices();

// The notices kept since the last call, oldest first.
std::vector<BMessage> TakeRecordedNotices();

} // namespace BPrivate

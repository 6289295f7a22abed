#include <Errors.h>
#include <SupportDefs.h>

const char* strerror_status(int32 status) {
    switch (status) {
    case B_OK: return "B_OK";
    case B_ERROR: return "B_ERROR";
    case B_NO_MEMORY: return "B_NO_MEMORY";
    case B_IO_ERROR: return "B_IO_ERROR";
    case B_PERMISSION_DENIED: return "B_PERMISSION_DENIED";
    case B_BAD_INDEX: return "B_BAD_INDEX";
    case B_BAD_TYPE: return "B_BAD_TYPE";
    case B_BAD_VALUE: return "B_BAD_VALUE";
    case B_MISMATCHED_VALUES: return "B_MISMATCHED_VALUES";
    case B_NAME_NOT_FOUND: return "B_NAME_NOT_FOUND";
    case B_NAME_IN_USE: return "B_NAME_IN_USE";
    case B_TIMED_OUT: return "B_TIMED_OUT";
    case B_INTERRUPTED: return "B_INTERRUPTED";
    case B_WOULD_BLOCK: return "B_WOULD_BLOCK";
    case B_CANCELED: return "B_CANCELED";
    case B_NO_INIT: return "B_NO_INIT";
    case B_BUSY: return "B_BUSY";
    case B_NOT_ALLOWED: return "B_NOT_ALLOWED";
    case B_BAD_DATA: return "B_BAD_DATA";
    case B_UNSUPPORTED: return "B_UNSUPPORTED";
    case B_BAD_THREAD_ID: return "B_BAD_THREAD_ID";
    case B_BAD_TEAM_ID: return "B_BAD_TEAM_ID";
    case B_BAD_PORT_ID: return "B_BAD_PORT_ID";
    case B_NO_MORE_PORTS: return "B_NO_MORE_PORTS";
    case B_BAD_REPLY: return "B_BAD_REPLY";
    case B_BAD_HANDLER: return "B_BAD_HANDLER";
    case B_ALREADY_RUNNING: return "B_ALREADY_RUNNING";
    case B_LAUNCH_FAILED: return "B_LAUNCH_FAILED";
    case B_MESSAGE_TOO_LARGE: return "B_MESSAGE_TOO_LARGE";
    case B_NOT_A_MESSAGE: return "B_NOT_A_MESSAGE";
    case B_FILE_ERROR: return "B_FILE_ERROR";
    case B_ENTRY_NOT_FOUND: return "B_ENTRY_NOT_FOUND";
    case B_NOT_A_DIRECTORY: return "B_NOT_A_DIRECTORY";
    case B_IS_A_DIRECTORY: return "B_IS_A_DIRECTORY";
    case B_NAME_TOO_LONG: return "B_NAME_TOO_LONG";
    case B_LINK_LIMIT: return "B_LINK_LIMIT";
    default: return "unknown status";
    }
}

// The platform's closed set of status codes. Every failure is negative.
#pragma once

#include <climits>
#include <cstdint>

#define B_GENERAL_ERROR_BASE INT_MIN
#define B_OS_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x1000)
#define B_APP_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x2000)
#define B_STORAGE_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x6000)

enum {
    B_OK = 0,
    B_ERROR = -1,

    B_NO_MEMORY = B_GENERAL_ERROR_BASE,
    B_IO_ERROR,
    B_PERMISSION_DENIED,
    B_BAD_INDEX,
    B_BAD_TYPE,
    B_BAD_VALUE,
    B_MISMATCHED_VALUES,
    B_NAME_NOT_FOUND,
    B_NAME_IN_USE,
    B_TIMED_OUT,
    B_INTERRUPTED,
    B_WOULD_BLOCK,
    B_CANCELED,
    B_NO_INIT,
    B_BUSY,
    B_NOT_ALLOWED,
    B_BAD_DATA,
    B_UNSUPPORTED,

    B_BAD_THREAD_ID = B_OS_ERROR_BASE,
    B_BAD_TEAM_ID,
    B_BAD_PORT_ID,
    B_NO_MORE_PORTS,
    // The process that owns the port is alive but serves as many other
    // processes as it can: the port is not gone, try again later.
    B_PORT_OWNER_BUSY,

    B_BAD_REPLY = B_APP_ERROR_BASE,
    B_BAD_HANDLER,
    B_ALREADY_RUNNING,
    B_LAUNCH_FAILED,
    B_MESSAGE_TOO_LARGE,
    B_NOT_A_MESSAGE,

    B_FILE_ERROR = B_STORAGE_ERROR_BASE,
    B_ENTRY_NOT_FOUND,
    B_NOT_A_DIRECTORY,
    B_IS_A_DIRECTORY,
    B_NAME_TOO_LONG,
    B_LINK_LIMIT,
};

// A readable name for a status code ("B_TIMED_OUT"), for logs and dumps.
const char* strerror_status(int32_t status);

// Status codes returned by the kits. B_OK is 0; every error is negative.
#pragma once

#include <cstdint>

enum : int32_t {
    B_OK = 0,
    B_NO_ERROR = 0,
    B_ERROR = -1,

    B_GENERAL_ERROR_BASE = INT32_MIN,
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

    B_OS_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x1000,
    B_BAD_SEM_ID = B_OS_ERROR_BASE,
    B_NO_MORE_SEMS,
    B_BAD_THREAD_ID,
    B_BAD_PORT_ID,

    B_APP_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x2000,
    B_BAD_REPLY = B_APP_ERROR_BASE,
    B_BAD_HANDLER,
    B_MESSAGE_TO_SELF,

    B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000,
    B_FILE_ERROR = B_STORAGE_ERROR_BASE,
    B_FILE_NOT_FOUND,
    B_FILE_EXISTS,
    B_ENTRY_NOT_FOUND,
    B_NAME_TOO_LONG,
    B_NOT_A_DIRECTORY,
    B_DIRECTORY_NOT_EMPTY,
    B_DEVICE_FULL,
    B_READ_ONLY_DEVICE,
    B_IS_A_DIRECTORY,
    B_LINK_LIMIT,
    B_BUSTED_PIPE,
    B_NOT_SUPPORTED,
};

// Maps an errno value onto the closest status code.
int32_t status_from_errno(int error);

// Win32 error texts and codes: the system's error codes and FormatMessage.
#include "platform.h"

#include <windows.h>

#include <string>
#include <utility>

#include "failure.h"
#include "system_win32.h"

namespace brimvale::platform {

std::string ErrorText(int code)
{
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text and store its address here,
    // hence the cast of a pointer to the pointer. Inserts such as %1 stay as they are, since no
    // arguments are passed for them.
    char *buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    // A code without a message gives length 0 and so an empty text. The copy is made before
    // LocalFree releases the system's buffer.
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    ::LocalFree(buffer);
    return TrimSystemText(std::move(text));
}

std::string OutOfMemoryText()
{
    return ErrorText(ERROR_NOT_ENOUGH_MEMORY);
}

int ErrorCode(Condition condition)
{
    switch (condition) {
    case Condition::IsAFolder: return ERROR_ACCESS_DENIED;  // what opening a folder as a file gives
    case Condition::NotAFolder: return ERROR_PATH_NOT_FOUND;  // what a file on the way gives
    case Condition::ReadOnly: return ERROR_ACCESS_DENIED;
    case Condition::NotAFile: return ERROR_FILE_EXISTS;
    case Condition::NameTooLong: return ERROR_FILENAME_EXCED_RANGE;
    case Condition::DiskFull: return ERROR_DISK_FULL;
    case Condition::ReadFault: return ERROR_READ_FAULT;
    case Condition::NotSupported: return ERROR_NOT_SUPPORTED;
    }
    // Reached only by a value that is none of the enumerators above.
    return ERROR_INVALID_PARAMETER;
}

bool IsNameTaken(int error)
{
    // Creating a file that exists gives the first code, creating a folder that exists the second.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool IsMissing(DWORD error)
{
    // The first code means that the last part of a path is missing, the second that a folder on
    // the way is. ErrorCode(Condition::NotAFolder) gives the second too, so it counts as missing
    // here, while ENOTDIR on POSIX does not.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsNameMissing(int error)
{
    return IsMissing(static_cast<DWORD>(error));
}

bool IsNoRoom(int error)
{
    constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack
    switch (static_cast<DWORD>(error)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
        return true;
    default:
        return false;
    }
}

}  // namespace brimvale::platform

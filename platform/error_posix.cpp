// POSIX error texts and codes: errno and strerror_r.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "failure.h"

namespace brimvale::platform {

std::string ErrorText(int code)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    std::string text = ::strerror_r(code, buffer, sizeof buffer);
    return TrimSystemText(std::move(text));
}

std::string OutOfMemoryText()
{
    return ErrorText(ENOMEM);
}

int ErrorCode(Condition condition)
{
    switch (condition) {
    case Condition::IsAFolder: return EISDIR;
    case Condition::NotAFolder: return ENOTDIR;
    case Condition::ReadOnly: return EACCES;
    case Condition::NotAFile: return EEXIST;
    case Condition::NameTooLong: return ENAMETOOLONG;
    case Condition::DiskFull: return ENOSPC;
    case Condition::ReadFault: return EIO;
    case Condition::NotSupported: return EOPNOTSUPP;
    }
    return EINVAL;
}

bool IsNameTaken(int error)
{
    return error == EEXIST;
}

bool IsNameMissing(int error)
{
    return error == ENOENT;
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace brimvale::platform

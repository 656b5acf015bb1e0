#include "failure.h"

namespace brimvale {

Failure Failure::FileOpen(const std::string &fullPath, const std::string &systemText)
{
    return Failure(FailureKind::FileOpen, "Cannot open file \"" + fullPath + "\". " + systemText);
}

Failure Failure::FileCreate(const std::string &fullPath, const std::string &systemText)
{
    return Failure(FailureKind::FileCreate, "Cannot create file \"" + fullPath + "\". " + systemText);
}

Failure Failure::about(const std::string &subject) const
{
    return Failure(m_kind, what(), m_context.empty() ? subject : subject + ": " + m_context);
}

Failure Failure::StreamRead(const std::string &reason)
{
    return Failure(FailureKind::StreamRead, "Stream read error", reason);
}

Failure Failure::StreamWrite(const std::string &reason)
{
    return Failure(FailureKind::StreamWrite, "Stream write error", reason);
}

Failure Failure::ListIndex(long long index)
{
    return Failure(FailureKind::ListIndex, "List index out of bounds (" + std::to_string(index) + ")");
}

Failure Failure::OutsideRoot(const std::string &entryName)
{
    return Failure(FailureKind::OutsideRoot, "Entry \"" + entryName + "\" lies outside the output folder");
}

Failure Failure::OverArchive(const std::string &entryName)
{
    return Failure(FailureKind::OverArchive, "Entry \"" + entryName + "\" would overwrite the archive");
}

Failure Failure::ReservedName(const std::string &entryName)
{
    return Failure(FailureKind::ReservedName, "Entry \"" + entryName + "\" is not a valid file name on this system");
}

std::string TrimSystemText(std::string text)
{
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.')
            break;
        text.pop_back();
    }
    return text;
}

std::string WithClosingStop(const std::string &text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + ".";
    return text;
}

}  // namespace brimvale

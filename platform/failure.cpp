/*
 * Builds failures out of two texts kept apart: the message, whose wording the factories fix for
 * each kind, and the context, which can grow while the failure is passed up. The two free
 * functions fit the end of a text for quoting or for display.
 */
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
    // The context grows at the front: "disk full" put about "a.dds" and then about "b.pak" reads
    // "b.pak: a.dds: disk full". Kind and message stay the same, and this object is not changed.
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

std::string TrimSystemText(std::string text)
{
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        // Compared unsigned, so that the bytes of a multi-byte character are kept. "Access is
        // denied.\r\n" loses its last three bytes.
        if (last > ' ' && last != '.')
            break;
        text.pop_back();
    }
    return text;
}

std::string WithClosingStop(const std::string &text)
{
    // A text ending in '!' or ')' gets no stop, as both lie below '.', but one ending in '?' does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + ".";
    return text;
}

}  // namespace brimvale

// The one error type of the system: a failure carrying the exact text the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace brimvale {

enum class FailureKind {
    FileOpen,      // "Cannot open file "%s". %s"
    FileCreate,    // "Cannot create file "%s". %s"
    StreamRead,    // "Stream read error"
    StreamWrite,   // "Stream write error"
    ListIndex,     // "List index out of bounds (%d)"
    OutsideRoot,   // "Entry "%s" lies outside the output folder"
    OverArchive,   // "Entry "%s" would overwrite the archive"
    ReservedName,  // "Entry "%s" is not a valid file name on this system"
    PackRefused,   // a tree or an archive that packing will not take; the text says why
};

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) {}
    FailureKind kind() const { return m_kind; }

    static Failure FileOpen(const std::string &fullPath, const std::string &systemText);
    static Failure FileCreate(const std::string &fullPath, const std::string &systemText);
    static Failure StreamRead();
    static Failure StreamWrite();
    static Failure ListIndex(long long index);
    static Failure OutsideRoot(const std::string &entryName);
    static Failure OverArchive(const std::string &entryName);
    static Failure ReservedName(const std::string &entryName);

private:
    FailureKind m_kind;
};

// A system's error text as failures quote it: trailing blanks, control characters and full
// stops cut off.
std::string TrimSystemText(std::string text);

// The text as the error box shows it: a "." is appended when the text is not empty and its last
// byte is above '.'. Bytes are compared unsigned, so a trailing multi-byte character always
// counts as above.
std::string WithClosingStop(const std::string &text);

}  // namespace brimvale

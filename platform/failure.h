// The one error type of the system: a failure carrying the exact text the user is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace brimvale {

// The kinds of failure the system's files and lists give. A layer above that refuses things of
// its own names their kinds itself, from kFirstKindAbove on, so that this one need not know them.
enum class FailureKind {
    FileOpen,     // "Cannot open file "%s". %s"
    FileCreate,   // "Cannot create file "%s". %s"
    StreamRead,   // "Stream read error"
    StreamWrite,  // "Stream write error"
    ListIndex,    // "List index out of bounds (%d)"
};
constexpr int kFirstKindAbove = 64;

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string &message, std::string context = std::string())
        : std::runtime_error(message), m_kind(kind), m_context(std::move(context))
    {
    }
    FailureKind kind() const { return m_kind; }

    // What the command line tells after the text, which stays the window's: the file, the entry
    // and its number, the system's reason. Empty when there is nothing to add.
    const std::string &context() const { return m_context; }
    // The same failure, its context put after `subject`: "SUBJECT: CONTEXT", or the subject
    // alone while there is no context yet.
    Failure about(const std::string &subject) const;

    static Failure FileOpen(const std::string &fullPath, const std::string &systemText);
    static Failure FileCreate(const std::string &fullPath, const std::string &systemText);
    // `reason`: the system's text for what went wrong, or empty where the file simply ended.
    static Failure StreamRead(const std::string &reason = std::string());
    static Failure StreamWrite(const std::string &reason = std::string());
    static Failure ListIndex(long long index);

private:
    FailureKind m_kind;
    std::string m_context;
};

// A system's error text as failures quote it: trailing blanks, control characters and full
// stops cut off.
std::string TrimSystemText(std::string text);

// The text as the error box shows it: a "." is appended when the text is not empty and its last
// byte is above '.'. Bytes are compared unsigned, so a trailing multi-byte character always
// counts as above.
std::string WithClosingStop(const std::string &text);

}  // namespace brimvale

// The few operating-system services the core needs, behind one interface: file attributes,
// folders, files, error texts and paths. One implementation per system, chosen by the build.
// Texts are 8-bit paths in the system's encoding; nothing here names a system type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimvale::platform {

#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// True for the bytes that split a path into folder and file part on this system: the native
// separator, and on Windows the colon too.
bool IsPathSplitter(char c);

// True when `c` opens a two-byte character in the system's code page, so that the byte after it
// is never a separator of its own. Never true where characters of more than one byte cannot
// hold a separator byte (UTF-8).
bool IsLeadByte(char c);

// Attribute bits of a path, or kNoAttributes when the query fails.
inline constexpr std::uint32_t kNoAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDirectoryAttribute = 0x10u;
std::uint32_t FileAttributes(const std::string &path);

// Creates one folder (its parent must exist). False when the system refuses.
bool CreateOneFolder(const std::string &path);

// Deletes a file. False when the system refuses.
bool RemoveFile(const std::string &path);

// The system's description of an error code, with trailing blanks, control characters and full
// stops cut off.
std::string ErrorText(int code);

// The path made absolute against the current folder.
std::string FullPath(const std::string &path);

// The folder of the running executable, with its trailing separator.
std::string ExecutableFolder();

// The names in a folder (without "." and ".."), as the system stores them, in no particular
// order; nothing when the folder cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string &path);

// The system's own description of running out of memory, as failures quote it.
std::string OutOfMemoryText();

// When `path` names a symbolic link, what the link holds (empty when the system cannot tell);
// otherwise nothing.
std::optional<std::string> SymbolicLinkTarget(const std::string &path);

// Memory for the few large arrays that live as long as the program: the names and their index.
// Where the system offers them, large pages back it, so that filling tens of megabytes costs a
// few dozen page faults rather than thousands. The bytes are not cleared. Throws std::bad_alloc.
class LargeBlock {
public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t bytes);
    LargeBlock(LargeBlock &&other) noexcept;
    LargeBlock &operator=(LargeBlock &&other) noexcept;
    LargeBlock(const LargeBlock &) = delete;
    LargeBlock &operator=(const LargeBlock &) = delete;
    ~LargeBlock();

    char *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
};

// An open file with a position of its own. Reads and writes go through the position, which is a
// 64-bit unsigned value; moving it past the end is no error.
class File {
public:
    File() = default;
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // An existing file, for reading only. Throws Failure "Cannot open file" with the full path.
    static File OpenForReading(const std::string &path);
    // A file for reading and writing: created when missing, cut to length 0 when present. A file
    // that is read-only is not replaced. Throws Failure "Cannot create file" with the full path.
    static File CreateForWriting(const std::string &path);
    // A new file for reading and writing, made only when nothing has the name yet: nothing when
    // the name is taken. Throws Failure "Cannot create file" with the full path on any other
    // refusal.
    static std::optional<File> CreateNew(const std::string &path);

    // A second handle on the same open file, with a position of its own, for another thread.
    // Throws Failure "Cannot open file" when the system refuses one.
    File duplicate(const std::string &path) const;

    bool isOpen() const { return m_handle != kNoHandle; }
    std::uint64_t position() const { return m_position; }
    void seek(std::uint64_t position) { m_position = position; }

    // Reads up to `count` bytes at the position and moves it on by what was read; fewer bytes
    // come back only at the end of the file or on an error.
    std::size_t read(void *buffer, std::size_t count);
    // Writes up to `count` bytes at the position and moves it on by what was written; fewer bytes
    // are taken only on an error (a full disk, say).
    std::size_t write(const void *buffer, std::size_t count);

    // The file's length now, or nothing when the system cannot tell.
    std::optional<std::uint64_t> size() const;
    // Cuts the file (or extends it with zeros) to `length` bytes; the position stays. False
    // when the system refuses.
    bool truncate(std::uint64_t length);

    // Copies up to `count` bytes from `source` at its position to this file at this position
    // inside the system, without passing them through the program, and moves both positions on
    // by what was copied. 0 when the system cannot copy between these two files (the caller
    // then reads and writes itself) or on an error.
    std::size_t copyFrom(File &source, std::size_t count);

    void close();

private:
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;
    explicit File(Handle handle) : m_handle(handle) {}

    // One system call's worth: bytes moved at `position`, 0 at the end, -1 on an error.
    long long readAt(void *buffer, std::size_t count, std::uint64_t position);
    long long writeAt(const void *buffer, std::size_t count, std::uint64_t position);
    // Bytes copied from `source` at `from` to this file at `to`; -1 when the system cannot.
    long long copyRangeAt(File &source, std::size_t count, std::uint64_t from, std::uint64_t to);

    Handle m_handle = kNoHandle;
    std::uint64_t m_position = 0;
};

// A test seam for faults the real system cannot be made to show on demand: a disk that fills up,
// a read that fails. While set, every read and write asks it how many of the bytes asked for may
// pass; fewer makes the call end short, as the real failure would.
class IoFaults {
public:
    virtual ~IoFaults() = default;
    virtual std::size_t allowRead(std::size_t count) { return count; }
    virtual std::size_t allowWrite(std::size_t count) { return count; }
};
// Sets the seam (nullptr: none) and returns the one that was set.
IoFaults *SetIoFaults(IoFaults *faults);

}  // namespace brimvale::platform

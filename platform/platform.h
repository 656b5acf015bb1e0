// The few operating-system services the core needs, behind one interface: file attributes,
// folders, files, error texts and paths. One implementation per system, chosen by the build, in
// a file per concern (error_, path_, file_, folder_ and process_ with posix or win32).
// Texts are 8-bit paths in the system's encoding; nothing here names a system type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Creates one folder (its parent must exist). False when the system refuses, with its error
// code in `error` when given.
bool CreateOneFolder(const std::string &path, int *error = nullptr);

// The system's description of an error code, with trailing blanks, control characters and full
// stops cut off.
std::string ErrorText(int code);

// The path made absolute against the current folder.
std::string FullPath(const std::string &path);

// The folder of the running executable, with its trailing separator.
std::string ExecutableFolder();

// The folder where the user's own data of programs lives, with its trailing separator:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share/ on POSIX; %APPDATA% on
// Windows. Empty when the environment names no such folder.
std::string UserDataFolder();

// What separates the paths of a list of them in one environment variable: ':' on POSIX, ';' on
// Windows, where ':' follows a drive letter.
char PathListSeparator();

// The names in a folder (without "." and ".."), as the system stores them, in no particular
// order; nothing when the folder cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string &path);

// The system's own description of running out of memory, as failures quote it.
std::string OutOfMemoryText();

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

// Which file a name leads to: two names with the same identity are one file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity &) const = default;
};

// What a name in a folder is, seen without following it.
enum class NodeKind {
    Missing,
    File,    // a regular file
    Folder,
    Link,    // a symbolic link (on Windows also a junction)
    Other,   // a pipe, a device, a socket, ...
};

struct NodeInfo {
    NodeKind kind = NodeKind::Missing;
    bool readOnly = false;  // a file that no one may write
    std::optional<FileIdentity> identity;  // of a file, when the system tells
    std::uint64_t size = 0;                // of a file: its length in bytes
};

// Conditions the core itself finds and reports with the system's text for them.
enum class Condition {
    IsAFolder,    // a file was asked for where a folder is
    NotAFolder,   // a folder was asked for where something else is
    ReadOnly,     // a read-only file is never replaced
    NotAFile,     // something that is neither a file nor a folder holds the name
    NameTooLong,  // the path is longer than the system allows
    DiskFull,     // a write found no room
    ReadFault,    // a read failed on the device
    NotSupported, // the file system cannot do what was asked
};
// The system's error code for the condition, for ErrorText.
int ErrorCode(Condition condition);

// True when the error says that the name is taken already.
bool IsNameTaken(int error);
// True when the error says that the name is not there (or a folder on its way is not).
bool IsNameMissing(int error);
// True when the error says that there is no room for what was written: the disk or the user's
// quota is full, or the file would grow past what the system lets it (on POSIX ENOSPC, EDQUOT
// and EFBIG).
bool IsNoRoom(int error);

// How many files and folders this process may hold open at once.
std::size_t OpenFileLimit();
// How many more it may open now: the limit less those open. Where the system sets no such limit
// (Windows, whose handles run out only in the millions), a number far above any run's needs.
std::size_t OpenFilesLeft();
// Raises the limit on open files to the highest the system lets this process have, as tools
// that may hold many files open do at start (the soft limit is often kept low for programs that
// cannot handle more). Nothing where there is no such limit.
void RaiseOpenFileLimit();

// True when `path` is longer than the system takes for a path.
bool PathTooLong(const std::string &path);

// True for a folder text that no folder creation goes above: on POSIX the empty text and "/",
// on Windows anything shorter than 3 characters (a drive such as "C:", or a lone "\").
bool IsTopFolder(const std::string &folder);

// True for a name that no file or folder on this system can have as it stands: on Windows a
// device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension, in any
// case, as the system counts them), which every folder seems to hold, and a name that ends in a
// dot or a blank, which the system would cut so that the file got another name than the one
// asked for. Never on POSIX, where these are ordinary names.
bool IsReservedName(std::string_view name);

// A key under which two paths that this system's file systems take for one name are equal: the
// path itself on POSIX, where names are bytes; on Windows the path in upper case as the system
// compares names, since "Textures\a.dds" and "textures\A.DDS" are one file there.
std::string NameKey(const std::string &path);

// True where the file systems take names that differ only in case for one (Windows), so that
// patterns over names had better ignore case too.
bool NamesIgnoreCase();

// True when a link's target is absolute: it does not start from the link's own folder.
bool IsAbsolutePath(const std::string &path);
// The rest of `absolutePath` below `resolvedRoot` (absolute, links resolved, no trailing
// separator but on a top folder), as the system compares names; the empty text for the root
// itself; nothing when it does not lie there. Nothing is folded: ".." in the path is left to
// the caller, after the root.
std::optional<std::string> PathBelow(const std::string &resolvedRoot, const std::string &absolutePath);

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

    // An existing file, for reading only: a regular file, or something read from start to end
    // such as a pipe. A folder is refused. A FIFO is opened at once, whether or not anything
    // writes to it yet: its reads wait for that. Throws Failure "Cannot open file" with the full
    // path.
    static File OpenForReading(const std::string &path);
    // An existing regular file, for reading only, opened without waiting on anything: a pipe,
    // a device or a folder is refused at once. Throws Failure "Cannot open file" with the full
    // path and the system's text.
    static File OpenRegularForReading(const std::string &path);
    // What the program reads on its standard input, from start to end.
    static File StandardInput();
    // A regular file for reading and writing, its contents kept: the one at `path`, or a new,
    // empty one made there when nothing has the name. A folder, a pipe or a device is refused at
    // once, never waited on. Other programs may open the file meanwhile, for reading and writing.
    // Throws Failure "Cannot open file" with the full path and the system's text.
    static File OpenForAppending(const std::string &path);
    // A new file for reading and writing at `path`. An existing file of that name is unlinked
    // first, so that other links to it keep their contents; a read-only file, a folder or any
    // other kind of file is not replaced. Throws Failure "Cannot create file" with the full path.
    static File CreateForWriting(const std::string &path);

    // A second handle on the same open file, with a position of its own, for another thread.
    // Throws Failure "Cannot open file" when the system refuses one.
    File duplicate(const std::string &path) const;

    bool isOpen() const { return m_handle != kNoHandle; }
    // Which file this is, or nothing when the system cannot tell.
    std::optional<FileIdentity> identity() const;
    std::uint64_t position() const { return m_position; }
    void seek(std::uint64_t position) { m_position = position; }

    // Reads up to `count` bytes at the position and moves it on by what was read; fewer bytes
    // come back only at the end of the file, on an error or on a stop, and readFailed() and
    // readStopped() tell which. A file read from start to end (a pipe) ignores the position.
    std::size_t read(void *buffer, std::size_t count);
    // The same, but a file read from start to end (a pipe, a terminal) hands over what has come
    // as soon as anything has, without waiting for `count` bytes: 0 comes back only at its end,
    // on an error or on a stop. Other files read as read() does.
    std::size_t readSome(void *buffer, std::size_t count);
    // True when the last read came back short because of an error, not the end of the file.
    bool readFailed() const { return m_readFailed; }
    // True when the last read came back short because a stop was asked for (see
    // WatchStopSignals) while it waited for a file read from start to end: a pipe, a FIFO or a
    // terminal may wait for ever, a file on a disk never does and is read on.
    bool readStopped() const { return m_readStopped; }
    // The system's error code (for ErrorText) of the last read, write, sync or close when it
    // failed; 0 when it did not, or when a read came back short only at the end of the file.
    int error() const { return m_error; }
    // Reads up to `count` bytes at `position`, as read() does, but leaves the file's own position
    // where it stands, so that readers of different places need not take turns moving it. A file
    // read from start to end (a pipe) reads on from where it is, as read() does.
    std::size_t readAt(void *buffer, std::size_t count, std::uint64_t position);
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
    // copyFrom() with `source` read at `from`, its own position left where it is.
    std::size_t copyFrom(File &source, std::uint64_t from, std::size_t count);

    // Waits until no other handle holds the append lock of this file, then holds it until
    // unlockAppends() or the close, so that programs that append to one file take turns. Only
    // those that take the lock wait: reading and writing the file stay open to all. False when
    // the system refuses.
    bool lockAppends();
    void unlockAppends();

    // Asks the system to put what was written on the disk before it returns, so that a file
    // renamed into place afterwards is never found empty after a crash. False when it cannot.
    bool sync();

    // Closes the file. False when the system reports an error only now (some file systems
    // report a full disk or a quota when the file is closed); the file is closed either way.
    bool close();

private:
    friend class Folder;
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;
    explicit File(Handle handle, bool sequential = false) : m_handle(handle), m_sequential(sequential) {}
    bool closeHandle();

    // One system call's worth: bytes moved at `position`, 0 at the end, -1 on an error;
    // readOnceAt gives kStopped when a stop cut short its wait for a file read from start to end.
    static constexpr long long kStopped = -2;
    long long readOnceAt(void *buffer, std::size_t count, std::uint64_t position);
    std::size_t readUpTo(void *buffer, std::size_t count, std::uint64_t position, bool once);
    long long writeAt(const void *buffer, std::size_t count, std::uint64_t position);
    // Bytes copied from `source` at `from` to this file at `to`; -1 when the system cannot.
    long long copyRangeAt(File &source, std::size_t count, std::uint64_t from, std::uint64_t to);
    // The system's code for the error of the call that just failed.
    static int lastSystemError();

    Handle m_handle = kNoHandle;
    std::uint64_t m_position = 0;
    bool m_sequential = false;  // read from start to end: no positions
    bool m_readFailed = false;
    bool m_readStopped = false;
    int m_error = 0;
};

// The system's description of the error that `file` reported last (File::error()), or the empty
// text when it reported none: a read that ended at the end of the file.
std::string ErrorTextOf(const File &file);

// An open folder. Names in it are looked at, made, opened and removed through the folder itself,
// never by walking its path again and never through a link at the name: another program that
// renames the folder or one above it, or puts a link where one of them was, cannot redirect
// them. Where the system needs it for that (Windows, whose open folders nobody can rename or
// remove), a folder opened inside another keeps that one open as long as it lives. Copies share
// the same handle.
//
// Every call sets `error`: 0, or the system's error code when it fails (for ErrorText,
// IsNameTaken, IsNameMissing).
class Folder {
public:
    Folder() = default;

    // The folder at `path`, following any links on the way: the path is the caller's choice.
    static std::optional<Folder> Open(const std::string &path, int &error);

    bool isOpen() const { return m_state != nullptr; }
    // Where the folder really is: its absolute path with every link resolved and no trailing
    // separator (but on a top folder). Empty when the system cannot tell.
    std::string resolvedPath() const;

    // What `name` is, not following a link. Missing when the name is not there; `error` is set
    // (and the kind Missing) when the system cannot tell.
    NodeInfo inspect(const std::string &name, int &error) const;
    // The folder `name`, never through a link.
    std::optional<Folder> openFolder(const std::string &name, int &error) const;
    // Makes the folder `name`; false when the system refuses (IsNameTaken when anything has the
    // name).
    bool makeFolder(const std::string &name, int &error) const;
    // A new, empty file `name`, for reading and writing, made only when nothing has the name
    // (IsNameTaken otherwise; a link at the name is never followed).
    std::optional<File> createFile(const std::string &name, int &error) const;
    // What the link `name` holds; nothing when it is no link or cannot be read.
    std::optional<std::string> linkTarget(const std::string &name) const;
    // Removes the file or link `name` (never a folder).
    bool removeFile(const std::string &name, int &error) const;
    // Removes the folder `name` when it is empty (never a file, and never through a link).
    bool removeFolder(const std::string &name, int &error) const;
    // The names in the folder (without "." and ".."), as the system stores them, in no
    // particular order.
    std::optional<std::vector<std::string>> names(int &error) const;
    // The regular file `name`, for reading only, never through a link and never waiting on
    // anything: a link, a folder, a pipe or a device is refused (`error` the system's code for it).
    std::optional<File> openFile(const std::string &name, int &error) const;
    // Gives the file `from` the name `to`, both in this folder, in one step: whoever looks sees
    // the old file or the new one at `to`, never neither. With `replace` a file at `to` is
    // replaced; without it the call fails (IsNameTaken) when anything has the name.
    bool renameFile(const std::string &from, const std::string &to, bool replace, int &error) const;

    // A new, empty file for reading and writing that the system itself removes should the
    // program end in any way (a crash, kill -9) before keepTransientFile() names it: on Linux a
    // file with no name at all (O_TMPFILE), on Windows the file `name`, made only where the name
    // is free (IsNameTaken otherwise) and marked to be deleted when its last handle is closed.
    // Nothing where the file system offers no such file; the caller then names a file itself.
    std::optional<File> createTransientFile(const std::string &name, int &error) const;
    // Gives `file`, made by createTransientFile() in this folder, the name `to`, made only where
    // the name is free (IsNameTaken otherwise); from then on it is a file like any other. When
    // this fails the file stays as it was, to be removed by the system.
    bool keepTransientFile(File &file, const std::string &to, int &error) const;
    // Gives `file` the permissions of the regular file `name` in this folder (never through a
    // link): on POSIX its permission bits (not the set-user-ID and set-group-ID bits), and its
    // owner and group as far as the program may give them (root both, others a group they are
    // in); on Windows its attributes (hidden, system, ...) and its access control list where the
    // file's handle may set it (one from createTransientFile may), the owner staying the one who
    // made the file. False when they cannot be read or set.
    bool copyPermissions(const std::string &name, File &file, int &error) const;
    // The longest name, in bytes, that a file in this folder can have.
    std::size_t nameLimit() const;
    // True when `outer` is this folder or one of the folders above it. Each folder on the way up
    // is compared with it by its identity, as the file system has it now, so that no other path
    // to a folder (a link, a bind mount, a second name) tells another answer.
    bool liesWithin(const Folder &outer) const;

private:
    std::optional<File> makeTransientFile(const std::string &name, int &error) const;

    struct State;
    explicit Folder(std::shared_ptr<const State> state) : m_state(std::move(state)) {}
    std::shared_ptr<const State> m_state;
};

// True when a folder can be removed while handles to it are open elsewhere in the program. On
// Windows an open folder cannot be removed: that is what keeps its path from being redirected.
bool OpenFoldersCanBeRemoved();

// True when standard error goes to a terminal (on Windows a console).
bool StandardErrorIsTerminal();

// Standard output passes bytes as they are: on Windows it would otherwise turn each LF into CR LF.
void SetStandardOutputBinary();

// Standard input, output or error left closed by whoever started the program would be taken by
// the first files the program opens: "--names -" would read the archive, and messages could land
// in an extracted file. Each one that is closed is opened on the null device instead, so that
// standard input reads as empty. Exits the program when even that fails.
void KeepStandardStreamsOpen();

// Asks that SIGINT and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console) no longer
// end the program at once, but be noted for StopSignal(), so that long work can stop cleanly.
// A read that waits on a pipe or a terminal meanwhile is cut short (File::readStopped).
void WatchStopSignals();
// 0 while no stop was asked for; otherwise the exit status that such a stop gives by convention
// (128 and the signal's number: 130 for SIGINT and Ctrl-C, 143 for SIGTERM and the others).
int StopSignal();

// What a reader throws when a stop cut its reading short (File::readStopped): what it read so
// far is not to be used, and the program is to end with StopSignal().
class ReadStopped : public std::exception {
public:
    const char *what() const noexcept override { return "Stopped"; }
};

// Makes a write beyond the size limit the process was started with (ulimit -f) fail as a full
// disk does, instead of ending the program at once (SIGXFSZ), so that the usual clean-up runs
// and the failure is told. Nothing to do where the system has no such signal (Windows).
void FailWritesBeyondSizeLimit();

// A test seam for faults the real system cannot be made to show on demand: a disk that fills up,
// a read that fails. While set, every read and write asks it how many of the bytes asked for may
// pass; fewer makes the call end short, as the real failure would (with the error of a full
// disk for a write, of a device fault for a read).
class IoFaults {
public:
    virtual ~IoFaults() = default;
    virtual std::size_t allowRead(std::size_t count) { return count; }
    virtual std::size_t allowWrite(std::size_t count) { return count; }
    // False makes closing an output file report an error, as a full quota would.
    virtual bool allowClose() { return true; }
    // False makes the file system seem to offer no transient files, as some do not.
    virtual bool allowTransientFiles() { return true; }
};
// Sets the seam (nullptr: none) and returns the one that was set.
IoFaults *SetIoFaults(IoFaults *faults);

}  // namespace brimvale::platform

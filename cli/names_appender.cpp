#include "names_appender.h"

#include <algorithm>
#include <stdexcept>

#include "failure.h"
#include "line_reader.h"
#include "name_hash.h"

namespace brimvale::cli {

namespace {

// Holds a file's append lock for as long as it lives.
class AppendLock {
public:
    explicit AppendLock(platform::File &file, const std::string &path) : m_file(file)
    {
        if (!file.lockAppends())
            throw Failure::FileOpen(platform::FullPath(path), "It cannot be locked for appending");
    }
    ~AppendLock() { m_file.unlockAppends(); }
    AppendLock(const AppendLock &) = delete;
    AppendLock &operator=(const AppendLock &) = delete;

private:
    platform::File &m_file;
};

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

}  // namespace

NamesAppender::NamesAppender(const std::string &path, const std::vector<std::uint32_t> &hashes,
                             const std::vector<platform::FileIdentity> &archives)
    : m_path(path), m_hashes(HashIndex::OfHashes(hashes.data(), hashes.size())), m_archives(archives)
{
    // Made now when it is missing, and read, so that a list that cannot take finds is told
    // before the run starts.
    platform::File file = open();
    AppendLock lock(file, m_path);
    readLinesFrom(file, 0);
}

platform::File NamesAppender::open() const
{
    // Opened anew for each find: finds are rare, and on Windows a list held open for writing
    // could not be read meanwhile, not even by another run that loads it.
    platform::File file = platform::File::OpenForAppending(m_path);
    const std::optional<platform::FileIdentity> identity = file.identity();
    if (identity && std::find(m_archives.begin(), m_archives.end(), *identity) != m_archives.end())
        throw std::runtime_error("--add-to " + Quoted(m_path) + " is one of the archives, which are never written");
    return file;
}

void NamesAppender::readLinesFrom(platform::File &file, std::uint64_t from)
{
    file.seek(from);
    const LinesRead read = ReadLines(
        file,
        [this](const char *line) {
            if (m_hashes.find(HashName(line)))
                m_lines.emplace(line);
            return true;
        },
        {}, kLongestListLine);
    if (read.nulLine) {
        throw std::runtime_error("--add-to " + Quoted(m_path) + " ends at a NUL byte on line " +
                                 std::to_string(*read.nulLine) + ": lines added after it would never be read");
    }
    m_read = file.position();
}

std::string NamesAppender::lineFor(platform::File &file, std::uint64_t size, std::string_view name)
{
    // A new list takes the system's own line end.
    std::string_view lineEnd = platform::kSeparator == '\\' ? "\r\n" : "\n";
    std::string line;
    if (size > 0) {
        char tail[2] = {};
        const std::size_t want = size >= 2 ? 2 : 1;
        file.seek(size - want);
        if (file.read(tail, want) != want)
            throw Failure::StreamRead();
        const char last = tail[want - 1];
        if (last == '\n')
            lineEnd = want == 2 && tail[0] == '\r' ? "\r\n" : "\n";
        else if (last != '\r')
            line.append(lineEnd);  // the last line is ended first, or the name would go on it
    }
    line.append(name);
    line.append(lineEnd);
    return line;
}

bool NamesAppender::append(std::string_view name)
{
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    platform::File file = open();
    {
        AppendLock lock(file, m_path);
        const std::uint64_t size = file.size().value_or(0);
        if (size < m_read) {
            // Cut or replaced since: what it holds now is read again whole.
            m_lines.clear();
            readLinesFrom(file, 0);
        } else if (size > m_read) {
            readLinesFrom(file, m_read);  // what other runs added meanwhile
        }
        const std::string text(name);
        if (m_lines.contains(text))
            return true;
        const std::string line = lineFor(file, size, name);
        file.seek(size);
        const std::size_t written = file.write(line.data(), line.size());
        if (written < line.size()) {
            file.truncate(size);
            throw Failure(FailureKind::StreamWrite, "Stream write error: \"" + text + "\" could not be added to " +
                                                        Quoted(platform::FullPath(m_path)));
        }
        m_read = size + written;
        m_lines.insert(text);
    }
    if (!file.close()) {
        throw Failure(FailureKind::StreamWrite, "Stream write error: \"" + std::string(name) +
                                                    "\" may not have been added to " + Quoted(platform::FullPath(m_path)));
    }
    return true;
}

}  // namespace brimvale::cli

#include "name_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "line_split.h"
#include "failure.h"
#include "platform.h"

namespace brimvale {

NameList NameList::FromText(std::string_view text)
{
    NameList list;
    list.m_text = platform::LargeBlock(text.size() + 1);
    std::memcpy(list.m_text.data(), text.data(), text.size());
    list.split(text.size());
    return list;
}

NameList NameList::LoadFromFile(const std::string &path)
{
    platform::File file = platform::File::OpenForReading(path);
    return Load(file);
}

NameList NameList::Load(platform::File &file, std::size_t longestLine)
{
    NameList list;
    // A file that tells its size is read in one go into a block of that size and two bytes more:
    // one for the NUL that ends the text, and one that a read fills only when the file has grown
    // since, so that a list costs its own size, not twice that. A pipe tells no size; it, and a
    // file that grew, is read to its end into a block that grows.
    const std::optional<std::uint64_t> size = file.size();
    const std::uint64_t reported = size.value_or(0);
    const std::uint64_t remaining = reported > file.position() ? reported - file.position() : 0;
    if (remaining > SIZE_MAX - 2)
        throw std::bad_alloc();
    list.m_text = platform::LargeBlock(std::max<std::size_t>(static_cast<std::size_t>(remaining) + 2, 65536));
    std::size_t length = 0;
    for (;;) {
        // The last byte stays free for the NUL that ends the text.
        const std::size_t room = list.m_text.size() - 1 - length;
        // A pipe hands over what has come, so that a NUL ends the text as soon as it comes: an
        // endless source of them ends at once.
        const std::size_t n = file.readSome(list.m_text.data() + length, room);
        if (file.readStopped())
            throw platform::ReadStopped();
        if (file.readFailed())
            throw Failure::StreamRead();
        const bool nul = std::memchr(list.m_text.data() + length, '\0', n) != nullptr;
        length += n;
        // A file on a disk comes back short only at its end.
        if (n == 0 || nul || (size && n < room))
            break;
        if (length < list.m_text.size() - 1)
            continue;
        if (list.m_text.size() > SIZE_MAX / 2)
            throw std::bad_alloc();
        platform::LargeBlock larger(list.m_text.size() * 2);
        std::memcpy(larger.data(), list.m_text.data(), length);
        list.m_text = std::move(larger);
    }
    list.split(length, longestLine);
    return list;
}

void NameList::split(std::size_t length, std::size_t longestLine)
{
    char *const begin = m_text.data();
    // A NUL ends the text.
    char before = '\0';  // the byte before the NUL, looked at before line ends become NULs
    bool nulMet = false;
    if (const void *nul = std::memchr(begin, '\0', length)) {
        length = static_cast<std::size_t>(static_cast<const char *>(nul) - begin);
        before = length > 0 ? begin[length - 1] : '\0';
        nulMet = true;
    }
    begin[length] = '\0';
    char *const end = begin + length;

    // Room for the places of lines of 32 bytes on average, doubled whenever it runs out.
    std::size_t capacity = length / 32 + 16;
    m_starts = platform::LargeBlock(capacity * sizeof(std::size_t));
    m_count = 0;
    std::size_t lines = 0;  // the long ones too
    SplitLines(begin, end, true, [&](const char *line, std::size_t lineLength) {
        ++lines;
        if (lineLength > longestLine) {
            if (m_longLines++ == 0)
                m_firstLongLine = lines;
            return true;
        }
        if (m_count == capacity) {
            platform::LargeBlock larger(capacity * 2 * sizeof(std::size_t));
            std::memcpy(larger.data(), m_starts.data(), capacity * sizeof(std::size_t));
            m_starts = std::move(larger);
            capacity *= 2;
        }
        starts()[m_count++] = static_cast<std::size_t>(line - begin);
        return true;
    });
    m_nulLine = nulMet ? LineOfNul(lines, before) : 0;
}

std::string_view NameList::at(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= m_count)
        throw Failure::ListIndex(index);
    return (*this)[static_cast<std::size_t>(index)];
}

LineFeed FeedOf(const NameList &list)
{
    return [&list](const std::function<bool(const char *)> &onLine) {
        for (std::size_t i = 0; i < list.count() && onLine(list.c_str(i)); ++i) {
        }
    };
}

std::string ProgramNamesListPath(const std::string &programFolder)
{
    std::string path = programFolder;
    path += "Projects";
    path += platform::kSeparator;
    path += "FileNames.list";
    return path;
}

}  // namespace brimvale

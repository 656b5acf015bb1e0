#include "name_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "line_split.h"
#include "platform/failure.h"
#include "platform/platform.h"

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
    NameList list;
    // One read of the size the file has now, with a byte to spare: the loop takes whatever it
    // grew by meanwhile.
    const std::uint64_t expected = file.size().value_or(0);
    if (expected >= SIZE_MAX / 2)
        throw std::bad_alloc();
    list.m_text = platform::LargeBlock(std::max<std::size_t>(static_cast<std::size_t>(expected) + 1, 65536));
    std::size_t length = 0;
    for (;;) {
        // The last byte stays free for the NUL that ends the text.
        const std::size_t room = list.m_text.size() - 1 - length;
        const std::size_t n = file.read(list.m_text.data() + length, room);
        length += n;
        if (n < room)
            break;
        platform::LargeBlock larger(list.m_text.size() * 2);
        std::memcpy(larger.data(), list.m_text.data(), length);
        list.m_text = std::move(larger);
    }
    list.split(length);
    return list;
}

void NameList::split(std::size_t length)
{
    char *const begin = m_text.data();
    // A NUL ends the text.
    if (const void *nul = std::memchr(begin, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char *>(nul) - begin);
    begin[length] = '\0';
    char *const end = begin + length;

    // Room for the places of lines of 32 bytes on average, doubled whenever it runs out.
    std::size_t capacity = length / 32 + 16;
    m_starts = platform::LargeBlock(capacity * sizeof(std::size_t));
    m_count = 0;
    SplitLines(begin, end, true, [&](const char *line) {
        if (m_count == capacity) {
            platform::LargeBlock larger(capacity * 2 * sizeof(std::size_t));
            std::memcpy(larger.data(), m_starts.data(), capacity * sizeof(std::size_t));
            m_starts = std::move(larger);
            capacity *= 2;
        }
        starts()[m_count++] = static_cast<std::size_t>(line - begin);
        return true;
    });
}

std::string_view NameList::at(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= m_count)
        throw Failure::ListIndex(index);
    return (*this)[static_cast<std::size_t>(index)];
}

}  // namespace brimvale

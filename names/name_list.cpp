#include "name_list.h"

#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/platform.h"

namespace brimvale {

NameList NameList::FromText(std::string text)
{
    NameList list;
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    list.m_text = std::move(text);
    list.m_starts.reserve(list.m_text.size() / 16 + 1);

    // The text holds no NUL before its end, so the C string functions can find the line ends.
    char *const begin = list.m_text.data();
    char *const end = begin + list.m_text.size();
    char *p = begin;
    while (p != end) {
        list.m_starts.push_back(static_cast<std::size_t>(p - begin));
        p += std::strcspn(p, "\r\n");
        if (p == end)
            break;
        // Each line ends in a NUL in place of its line end, so it can go to the hash library as
        // it stands, without a copy.
        const char lineEnd = *p;
        *p++ = '\0';
        if (lineEnd == '\r' && p != end && *p == '\n')
            *p++ = '\0';
    }
    return list;
}

NameList NameList::LoadFromFile(const std::string &path)
{
    platform::File file = platform::File::OpenForReading(path);
    // One read of the size the file has now; the loop takes whatever it grew by meanwhile.
    std::error_code error;
    const std::uintmax_t expected = std::filesystem::file_size(path, error);
    std::string text(error ? 65536 : static_cast<std::size_t>(expected) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        const std::size_t n = file.read(text.data() + length, text.size() - length);
        length += n;
        if (length < text.size())
            break;
        text.resize(text.size() * 2);
    }
    text.resize(length);
    return FromText(std::move(text));
}

std::string_view NameList::at(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= m_starts.size())
        throw Failure::ListIndex(index);
    return (*this)[static_cast<std::size_t>(index)];
}

}  // namespace brimvale

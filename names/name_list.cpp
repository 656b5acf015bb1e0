#include "name_list.h"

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

    const char *const begin = list.m_text.data();
    const char *const end = begin + list.m_text.size();
    const char *lineStart = begin;
    const char *p = begin;
    while (p != end) {
        const char c = *p;
        if (c != '\r' && c != '\n') {
            ++p;
            continue;
        }
        list.m_lines.push_back({static_cast<std::size_t>(lineStart - begin), static_cast<std::size_t>(p - lineStart)});
        // Each line ends in a NUL in place of its line end, so it can go to the hash library as
        // it stands, without a copy.
        list.m_text[static_cast<std::size_t>(p - begin)] = '\0';
        ++p;
        if (c == '\r' && p != end && *p == '\n')
            ++p;
        lineStart = p;
    }
    if (lineStart != end)
        list.m_lines.push_back({static_cast<std::size_t>(lineStart - begin), static_cast<std::size_t>(end - lineStart)});
    return list;
}

NameList NameList::LoadFromFile(const std::string &path)
{
    platform::File file = platform::File::OpenForReading(path);
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t n = file.read(chunk, sizeof chunk);
        text.append(chunk, n);
        if (n < sizeof chunk)
            break;
    }
    return FromText(std::move(text));
}

std::string_view NameList::at(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= m_lines.size())
        throw Failure::ListIndex(index);
    return (*this)[static_cast<std::size_t>(index)];
}

}  // namespace brimvale

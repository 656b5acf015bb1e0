#include "paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform.h"

namespace brimvale {

namespace {

// Separators are found byte by byte from the start of a text: in a double-byte code page the byte
// after a lead byte belongs to its character, even when it has the value of a separator.

// The first native separator at or after `from` (the start of a character), or npos.
std::size_t FindSeparator(const std::string &path, std::size_t from)
{
    for (std::size_t i = from; i < path.size(); ++i) {
        if (path[i] == platform::kSeparator)
            return i;
        if (platform::IsLeadByte(path[i]))
            ++i;
    }
    return std::string::npos;
}

// The position just after the last byte that splits a path into folder and file part, or 0.
std::size_t EndOfFolderPart(const std::string &path)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (platform::IsPathSplitter(path[i]))
            end = i + 1;
        else if (platform::IsLeadByte(path[i]))
            ++i;
    }
    return end;
}

}  // namespace

std::vector<std::string> PathComponents(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = FindSeparator(path, start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string RelativePath(const std::string &entryName)
{
    std::string path = entryName;
    for (char &c : path) {
        if (c == '/' || c == '\\')
            c = platform::kSeparator;
    }
    return path;
}

std::string OutputRoot(const std::string &archivePath)
{
    const std::size_t nameStart = EndOfFolderPart(archivePath);
    const std::size_t dot = archivePath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart)
        return archivePath + "_unpacked" + platform::kSeparator;
    return archivePath.substr(0, dot) + platform::kSeparator;
}

std::string EntryFolder(const std::string &relativePath)
{
    return relativePath.substr(0, EndOfFolderPart(relativePath));
}

std::optional<std::string> FoldRelativePath(const std::string &relativePath)
{
    std::vector<std::string> kept;
    const std::vector<std::string> parts = PathComponents(relativePath);
    for (const std::string &part : parts) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (kept.empty())
                return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string folded;
    for (const std::string &part : kept) {
        if (!folded.empty())
            folded += platform::kSeparator;
        folded += part;
    }
    // A path that names a folder still does once folded.
    const std::string &last = parts.back();
    if (!folded.empty() && (last.empty() || last == "." || last == ".."))
        folded += platform::kSeparator;
    return folded;
}

bool NeedsFolding(const std::string &relativePath)
{
    // Every component that folding touches starts with a dot or is empty; a separator byte that
    // is really the second byte of a double-byte character only makes this say true too often.
    bool componentStart = true;
    for (const char c : relativePath) {
        if (componentStart && (c == '.' || c == platform::kSeparator))
            return true;
        componentStart = c == platform::kSeparator;
    }
    return componentStart;  // empty, or ending with a separator
}

}  // namespace brimvale

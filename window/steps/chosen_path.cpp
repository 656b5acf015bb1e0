#include "chosen_path.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform.h"

namespace brimvale {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool HoldsReplacement(const std::string &text)
{
    return text.find(kReplacementCharacter) != std::string::npos;
}

// The end of the component that starts at `at`: the next separator, or the end of the path.
std::size_t ComponentEnd(const std::string &path, std::size_t at)
{
    return std::min(path.find(platform::kSeparator, at), path.size());
}

// The one name in `folder` that the toolkit shows as `shown`; nothing when no name or several do.
std::optional<std::string> NameShownAs(const std::string &folder, const std::string &shown,
                                       const ToolkitRoundTrip &roundTrip)
{
    const std::optional<std::vector<std::string>> names = platform::FolderNames(folder);
    if (!names)
        return std::nullopt;
    std::optional<std::string> found;
    for (const std::string &name : *names) {
        if (roundTrip(name) != shown)
            continue;
        // Two names that look the same: which one the user saw cannot be told.
        if (found)
            return std::nullopt;
        found = name;
    }
    return found;
}

}  // namespace

std::string ChosenPathBytes(const std::string &returned, const ToolkitRoundTrip &roundTrip)
{
    if (!HoldsReplacement(returned))
        return returned;
    std::string recovered;
    for (std::size_t at = 0; at < returned.size();) {
        const std::size_t end = ComponentEnd(returned, at);
        std::string component = returned.substr(at, end - at);
        if (HoldsReplacement(component)) {
            const std::string folder = recovered.empty() ? std::string(".") : recovered;
            component = NameShownAs(folder, component, roundTrip).value_or(component);
        }
        recovered += component;
        if (end < returned.size())
            recovered += platform::kSeparator;
        at = end + 1;
    }
    return recovered;
}

std::string ShowableFolder(const std::string &folder, const ToolkitRoundTrip &roundTrip)
{
    std::size_t shown = 0;
    for (std::size_t at = 0; at < folder.size();) {
        const std::size_t end = ComponentEnd(folder, at);
        const std::string component = folder.substr(at, end - at);
        if (roundTrip(component) != component)
            break;
        shown = std::min(end + 1, folder.size());
        at = end + 1;
    }
    return folder.substr(0, shown);
}

}  // namespace brimvale

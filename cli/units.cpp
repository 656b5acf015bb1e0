#include "units.h"

#include <cstdio>

namespace brimvale::cli {

std::string Counted(std::uint64_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SummarySize(std::uint64_t bytes)
{
    return bytes < 1024 ? Counted(bytes, "byte", "bytes") : HumanSize(bytes);
}

std::string HumanSize(std::uint64_t bytes)
{
    static const char *const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Moved up while the figure would round to 1024 or more of the unit, so "1024 KiB" is "1.0 MiB".
    while (unit + 1 < std::size(kUnits) && value >= 1023.5) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (value < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    return text;
}

}  // namespace brimvale::cli

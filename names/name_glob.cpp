#include "name_glob.h"

#include <vector>

namespace brimvale {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view name)
{
    // fits[j]: the pattern read so far fits the first j bytes of the name. One row per pattern
    // step keeps the cost at (pattern length) x (name length), where backtracking could explode.
    std::vector<char> fits(name.size() + 1, 0), next(name.size() + 1, 0);
    fits[0] = 1;
    std::size_t p = 0;
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*' && p + 1 < pattern.size() && pattern[p + 1] == '*') {
            // Any run at all; with a separator after it, that separator may go with it, so that
            // "a/**/b" fits "a/b" too.
            p += 2;
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            const bool slashAfter = p < pattern.size() && IsSeparator(pattern[p]);
            bool any = false;
            for (std::size_t j = 0; j <= name.size(); ++j) {
                any = any || fits[j];
                next[j] = any;
            }
            if (slashAfter) {
                // "**/" as a whole: any run that ends with a separator, or nothing.
                ++p;
                std::vector<char> after(name.size() + 1, 0);
                for (std::size_t j = 0; j <= name.size(); ++j) {
                    after[j] = fits[j] || (j > 0 && IsSeparator(name[j - 1]) && next[j - 1]);
                }
                next.swap(after);
            }
        } else if (c == '*') {
            ++p;
            // Any run within a folder part: from a place that fits, on until a separator.
            bool running = false;
            for (std::size_t j = 0; j <= name.size(); ++j) {
                if (j > 0 && IsSeparator(name[j - 1]))
                    running = false;
                running = running || fits[j];
                next[j] = running;
            }
        } else {
            ++p;
            next[0] = 0;
            for (std::size_t j = 1; j <= name.size(); ++j) {
                const char n = name[j - 1];
                const bool same = c == '?' ? !IsSeparator(n) : (IsSeparator(c) ? IsSeparator(n) : c == n);
                next[j] = fits[j - 1] && same;
            }
        }
        fits.swap(next);
    }
    return fits[name.size()] != 0;
}

bool AnyGlobMatches(const std::vector<std::string> &patterns, std::string_view name)
{
    for (const std::string &pattern : patterns) {
        if (GlobMatches(pattern, name))
            return true;
    }
    return false;
}

}  // namespace brimvale

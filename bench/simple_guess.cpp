// What guess is measured against: the plain way to try a template's candidates. One thread makes
// each candidate whole (the values of each placeholder made once beforehand, then appended one
// after the other), hashes it from the start with FNV-1a and looks it up in a std::unordered_set
// of the hashes searched for. No prefix kept, no end taken off, no filter, no lanes.
//
//   simple_guess TEMPLATE HASHES [WORDS...]
//
// TEMPLATE as guess reads it, with ranges counting up: text, {words} (and {words2} ... from the
// WORDS files, in order), {A..B} numbers (zero-padded to the wider bound when a bound has a
// leading zero), {x..y} characters. HASHES: a file of hashes, 8 hex digits at the start of each
// line (`vfsunpack unknown` writes such lines). Prints `HASH<TAB>CANDIDATE` for every candidate
// whose hash is one of them, and on standard error the candidates tried and their rate,
// the loop alone timed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Slot {
    std::vector<std::string> values;
    std::string after;
};

std::vector<std::string> ReadLines(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Values(const std::string &inside, const std::vector<std::vector<std::string>> &words)
{
    if (inside.rfind("words", 0) == 0) {
        const std::size_t which = inside.size() == 5 ? 1 : std::stoul(inside.substr(5));
        return words.at(which - 1);
    }
    const std::size_t dots = inside.find("..");
    const std::string from = inside.substr(0, dots), to = inside.substr(dots + 2);
    std::vector<std::string> values;
    if (from.size() == 1 && to.size() == 1 && !(from[0] >= '0' && from[0] <= '9')) {
        for (int c = static_cast<unsigned char>(from[0]); c <= static_cast<unsigned char>(to[0]); ++c)
            values.emplace_back(1, static_cast<char>(c));
        return values;
    }
    const bool padded = (from.size() > 1 && from[0] == '0') || (to.size() > 1 && to[0] == '0');
    const std::size_t width = padded ? std::max(from.size(), to.size()) : 0;
    for (std::uint64_t n = std::stoull(from); n <= std::stoull(to); ++n) {
        std::string text = std::to_string(n);
        values.push_back(std::string(text.size() < width ? width - text.size() : 0, '0') + text);
    }
    return values;
}

std::uint32_t Fnv1a(const std::string &text)
{
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 0x01000193u;
    return h;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: simple_guess TEMPLATE HASHES [WORDS...]\n");
        return 2;
    }
    std::vector<std::vector<std::string>> words;
    for (int i = 3; i < argc; ++i)
        words.push_back(ReadLines(argv[i]));
    std::unordered_set<std::uint32_t> targets;
    for (const std::string &line : ReadLines(argv[2]))
        targets.insert(static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16)));

    const std::string pattern = argv[1];
    std::string head;
    std::vector<Slot> slots;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '{') {
            (slots.empty() ? head : slots.back().after) += pattern[i++];
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        slots.push_back({Values(pattern.substr(i + 1, close - i - 1), words), ""});
        i = close + 1;
    }

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::size_t> at(slots.size(), 0);
    std::string candidate;
    std::uint64_t tried = 0;
    for (bool more = true; more; ++tried) {
        candidate = head;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            candidate += slots[k].values[at[k]];
            candidate += slots[k].after;
        }
        const std::uint32_t hash = Fnv1a(candidate);
        if (targets.count(hash) != 0)
            std::printf("%08X\t%s\n", hash, candidate.c_str());
        more = false;
        for (std::size_t k = slots.size(); k-- > 0;) {
            if (++at[k] < slots[k].values.size()) {
                more = true;
                break;
            }
            at[k] = 0;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "%llu candidates in %.3f s: %.2f million a second\n", static_cast<unsigned long long>(tried),
                 seconds, static_cast<double>(tried) / seconds / 1e6);
    return 0;
}

// Writes the benchmark inputs of one profile, all from one seed, so that every machine measures
// the same bytes:
//   PROFILE.vfs    the archive
//   PROFILE.names  a names list of 1,000,000 lines holding the archive's names among others
//   PROFILE.tar    an uncompressed tar holding exactly the files the archive extracts to
//   PROFILE.stamp  written last; its text says which generator and seed made the other three
//
// Archives of several GiB are streamed: no entry's data is ever held whole. The tar takes its
// bytes back from the written archive, so both hold the same bytes by construction.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "name_hash.h"
#include "vfs_format.h"
#include "vfs_writer.h"

namespace {

// Bump when the bytes written for a given profile and seed change, so that old data is redone.
constexpr const char *kGeneratorVersion = "bench-data 1";

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// splitmix64: small, fast and the same on every platform and standard library (the standard
// distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high)
    {
        return low + next() % (high - low + 1);
    }
    // Spread evenly over the orders of magnitude of [low, high].
    std::uint64_t logBetween(std::uint64_t low, std::uint64_t high)
    {
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const double value = static_cast<double>(low) * std::pow(static_cast<double>(high) / static_cast<double>(low), unit);
        return std::clamp(static_cast<std::uint64_t>(value), low, high);
    }
    bool chance(double p) { return static_cast<double>(next() >> 11) / 9007199254740992.0 < p; }
    template <typename T> void shuffle(std::vector<T> &items)
    {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[static_cast<std::size_t>(next() % i)]);
    }

private:
    std::uint64_t m_state;
};

struct Profile {
    std::string name;
    std::size_t entries = 0;
    std::size_t folders = 0;       // distinct entry folders to draw from
    double unknownShare = 0;       // entries whose hash no listed name has
    double sharedShare = 0;        // entries whose bytes lie inside an earlier entry's
    double repeatedShare = 0;      // entries with the name of an earlier entry (the later wins)
    double backslashShare = 0;     // names written with '\' instead of '/'
    bool scatterData = false;      // data in another order than the table
    std::vector<std::uint64_t> fixedSizes;  // when set, one entry per size
};

Profile MakeProfile(const std::string &name)
{
    Profile p;
    p.name = name;
    if (name == "small") {
        p.entries = 50000;
        p.folders = 600;
    } else if (name == "mixed") {
        p.entries = 20000;
        p.folders = 400;
        p.unknownShare = 0.02;
        p.sharedShare = 0.015;
        p.repeatedShare = 0.0025;
        p.backslashShare = 0.01;
        p.scatterData = true;
    } else if (name == "large") {
        // The last one starts above 2 GiB: offsets of 0x80000000 and more must stay positive.
        p.fixedSizes = {640 * kMiB, 704 * kMiB, 768 * kMiB, 512 * kMiB};
        p.entries = p.fixedSizes.size();
        p.folders = 3;
    } else {
        throw std::invalid_argument("unknown profile \"" + name + "\" (small, mixed, large)");
    }
    return p;
}

std::uint64_t EntrySize(const Profile &profile, std::size_t index, Rng &rng)
{
    if (!profile.fixedSizes.empty())
        return profile.fixedSizes[index];
    if (profile.name == "small")
        return rng.between(1 * kKiB, 16 * kKiB);
    // mixed: mostly small files, a tail of large ones, about 1 GiB in all.
    if (index == 0)
        return 8 * kMiB;  // the top of the range is there for sure
    const std::uint64_t pick = rng.between(0, 9999);
    if (pick < 100)
        return 0;
    if (pick < 140)
        return rng.between(1 * kMiB, 8 * kMiB);
    if (pick < 1340)
        return rng.logBetween(16 * kKiB, 1 * kMiB);
    return rng.between(1, 16 * kKiB);
}

const std::vector<std::string> kTopFolders = {"textures", "models", "sounds", "scripts", "maps",
                                              "ui",       "fonts",  "shaders", "anims", "effects"};
const std::vector<std::string> kMiddleFolders = {"common", "town",   "harbour", "forest", "caves",  "castle", "hill",
                                                 "npc",    "player", "weather", "water",  "props",  "menu",   "boss",
                                                 "intro",  "night",  "market",  "mill",   "bridge", "ruins"};
const std::vector<std::string> kStems = {"rock", "tree",  "wall", "door", "step",  "wind", "fire", "coin",
                                         "cart", "sword", "lamp", "rope", "cloud", "bell", "fish", "boat"};

std::string Extension(const std::string &folder)
{
    static const std::map<std::string, std::string> byTop = {
        {"textures", "dds"}, {"models", "mdl"}, {"sounds", "wav"}, {"scripts", "lua"}, {"maps", "map"},
        {"ui", "png"},       {"fonts", "fnt"},  {"shaders", "fx"}, {"anims", "anm"},  {"effects", "pfx"}};
    const std::string top = folder.substr(0, folder.find('/'));
    const auto it = byTop.find(top);
    return it == byTop.end() ? "bin" : it->second;
}

// A folder 0 to 4 levels deep ("" is the root), with a trailing '/' when not empty.
std::string RandomFolder(Rng &rng)
{
    const std::uint64_t depth = rng.chance(0.01) ? 0 : rng.between(1, 4);
    std::string folder;
    for (std::uint64_t level = 0; level < depth; ++level) {
        char part[32];
        switch (level) {
        case 0: folder += kTopFolders[rng.next() % kTopFolders.size()]; break;
        case 1: folder += kMiddleFolders[rng.next() % kMiddleFolders.size()]; break;
        case 2: std::snprintf(part, sizeof part, "set%02" PRIu64, rng.between(0, 29)); folder += part; break;
        default: std::snprintf(part, sizeof part, "v%" PRIu64, rng.between(0, 9)); folder += part; break;
        }
        folder += '/';
    }
    return folder;
}

std::vector<std::string> FolderPool(std::size_t count, Rng &rng)
{
    std::vector<std::string> pool;
    std::unordered_set<std::string> seen;
    for (std::size_t tries = 0; pool.size() < count && tries < count * 50; ++tries) {
        std::string folder = RandomFolder(rng);
        if (seen.insert(folder).second)
            pool.push_back(std::move(folder));
    }
    return pool;
}

// Archive names carry a 6-digit number and filler names a 7-digit one, so the two never meet
// as texts (as hashes they may, and the names list decides then, as it does for the program).
std::string FileName(const std::string &folder, std::size_t number, int digits, Rng &rng)
{
    char file[64];
    std::snprintf(file, sizeof file, "%s_%0*zu.%s", kStems[rng.next() % kStems.size()].c_str(), digits, number,
                  Extension(folder).c_str());
    return folder + file;
}

struct Entry {
    std::uint32_t hash = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    long owner = -1;  // the entry whose data block holds these bytes, -1 for its own
    std::string path;  // where it lands, '/'-separated
};

class OutFile {
public:
    explicit OutFile(const std::string &path) : m_path(path)
    {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0)
            throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
        m_buffer.reserve(kBuffer);
    }
    ~OutFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutFile(const OutFile &) = delete;
    OutFile &operator=(const OutFile &) = delete;

    void put(const void *data, std::size_t size)
    {
        const char *bytes = static_cast<const char *>(data);
        while (size > 0) {
            const std::size_t n = std::min(size, kBuffer - m_buffer.size());
            m_buffer.insert(m_buffer.end(), bytes, bytes + n);
            bytes += n;
            size -= n;
            m_written += n;
            if (m_buffer.size() == kBuffer)
                flush();
        }
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void zeros(std::size_t count)
    {
        static const char block[512] = {};
        while (count > 0) {
            const std::size_t n = std::min(count, sizeof block);
            put(block, n);
            count -= n;
        }
    }
    std::uint64_t written() const { return m_written; }
    void finish()
    {
        flush();
        if (::close(m_fd) != 0)
            throw std::runtime_error("cannot write " + m_path + ": " + std::strerror(errno));
        m_fd = -1;
    }

private:
    static constexpr std::size_t kBuffer = 4 * kMiB;
    void flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("cannot write " + m_path + ": " + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }

    std::string m_path;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::uint64_t m_written = 0;
};

// The data of entry `index`: a stream of its own, so that any entry can be written alone.
void WriteEntryData(OutFile &out, std::uint64_t seed, std::size_t index, std::uint64_t size)
{
    Rng rng(seed ^ (0xD1B54A32D192ED03ull * (index + 1)));
    std::vector<std::uint64_t> block(64 * 1024);
    while (size > 0) {
        for (std::uint64_t &word : block)
            word = rng.next();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size() * 8));
        out.put(block.data(), n);
        size -= n;
    }
}

void Octal(char *field, std::size_t width, std::uint64_t value)
{
    // width - 1 digits and a NUL, as ustar wants.
    std::snprintf(field, width, "%0*" PRIo64, static_cast<int>(width - 1), value);
}

// One ustar header for a regular file; names longer than 100 bytes go through the prefix field.
void WriteTarHeader(OutFile &tar, const std::string &path, std::uint64_t size)
{
    char header[512] = {};
    std::string name = path;
    std::string prefix;
    if (name.size() > 100) {
        const std::size_t cut = path.rfind('/', 155);
        if (cut == std::string::npos || path.size() - cut - 1 > 100)
            throw std::runtime_error("name too long for a tar header: " + path);
        prefix = path.substr(0, cut);
        name = path.substr(cut + 1);
    }
    if (size >= 8 * kGiB)
        throw std::runtime_error("entry too large for a tar header: " + path);
    std::memcpy(header, name.data(), name.size());
    Octal(header + 100, 8, 0644);
    Octal(header + 108, 8, 0);
    Octal(header + 116, 8, 0);
    Octal(header + 124, 12, size);
    Octal(header + 136, 12, 1700000000);  // a fixed time, so that the tar is the same every time
    std::memset(header + 148, ' ', 8);
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memcpy(header + 345, prefix.data(), prefix.size());
    unsigned sum = 0;
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    tar.put(header, sizeof header);
}

void CopyRange(int from, std::uint64_t offset, std::uint64_t size, OutFile &to)
{
    std::vector<char> buffer(4 * kMiB);
    while (size > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), want, static_cast<off_t>(offset));
        if (n <= 0)
            throw std::runtime_error("cannot read the archive back");
        to.put(buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
}

std::string HashText(std::uint32_t hash)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", hash);
    return text;
}

int Generate(const Profile &profile, const std::filesystem::path &folder, std::uint64_t seed, std::size_t nameLines)
{
    Rng rng(seed * 0x100000001B3ull + brimvale::HashName(profile.name));
    const std::vector<std::string> folders = FolderPool(profile.folders, rng);
    const std::size_t count = profile.entries;

    // Names and sizes of the entries, and which of them borrow their name or their bytes.
    std::vector<Entry> entries(count);
    std::vector<std::string> archiveNames;  // each distinct listed name once
    std::vector<bool> unknown(count, false);
    std::vector<long> repeats(count, -1);  // the earlier entry whose name this one carries
    for (std::size_t i = 0; i < count; ++i) {
        Entry &e = entries[i];
        e.size = EntrySize(profile, i, rng);
        if (i > 0 && rng.chance(profile.repeatedShare)) {
            std::size_t earlier = static_cast<std::size_t>(rng.next() % i);
            while (repeats[earlier] >= 0)
                earlier = static_cast<std::size_t>(repeats[earlier]);
            repeats[i] = static_cast<long>(earlier);
        } else if (rng.chance(profile.unknownShare)) {
            unknown[i] = true;  // its hash is drawn once the names list is known
        } else {
            std::string name = profile.name == "large"
                                   ? "movies/" + std::string(i == 0 ? "intro" : "chapter") + "_" + std::to_string(i) + ".bik"
                                   : FileName(folders[rng.next() % folders.size()], i, 6, rng);
            if (rng.chance(profile.backslashShare))
                std::replace(name.begin(), name.end(), '/', '\\');
            e.hash = brimvale::HashName(name);
            archiveNames.push_back(std::move(name));
        }
        if (i > 0 && e.size > 0 && rng.chance(profile.sharedShare)) {
            // Bytes that lie inside an earlier entry's data (maybe all of it).
            std::size_t earlier = static_cast<std::size_t>(rng.next() % i);
            while (entries[earlier].owner >= 0)
                earlier = static_cast<std::size_t>(entries[earlier].owner);
            if (entries[earlier].size > 0) {
                e.owner = static_cast<long>(earlier);
                e.size = std::min(e.size, entries[earlier].size);
            }
        }
    }

    // The names list: the archive's names among filler, shuffled, then which line each hash gives.
    if (archiveNames.size() > nameLines)
        throw std::runtime_error("the names list is too short for the archive's names");
    std::vector<std::string> lines = archiveNames;
    lines.reserve(nameLines);
    const std::vector<std::string> fillerFolders = FolderPool(2000, rng);
    for (std::size_t j = lines.size(); j < nameLines; ++j)
        lines.push_back(FileName(fillerFolders[rng.next() % fillerFolders.size()], 1000000 + j, 7, rng));
    rng.shuffle(lines);
    std::unordered_map<std::uint32_t, std::size_t> firstLine;
    firstLine.reserve(lines.size() * 2);
    for (std::size_t k = 0; k < lines.size(); ++k)
        firstLine.emplace(brimvale::HashName(lines[k]), k);

    // Unknown hashes: none that a line has. Then the repeats take the hash of their original.
    for (std::size_t i = 0; i < count; ++i) {
        if (!unknown[i])
            continue;
        std::uint32_t hash;
        do
            hash = static_cast<std::uint32_t>(rng.next());
        while (firstLine.count(hash) != 0);
        entries[i].hash = hash;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (repeats[i] >= 0)
            entries[i].hash = entries[static_cast<std::size_t>(repeats[i])].hash;
    }

    // Where each entry lands, as the program names it.
    for (Entry &e : entries) {
        const auto it = firstLine.find(e.hash);
        std::string name = it != firstLine.end() ? lines[it->second] : "__Unknown/" + HashText(e.hash);
        std::replace(name.begin(), name.end(), '\\', '/');
        e.path = std::move(name);
    }

    // Data layout: header, table, then the data blocks in table order or scattered.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].owner < 0 && entries[i].size > 0)
            order.push_back(i);
    }
    if (profile.scatterData)
        rng.shuffle(order);
    std::uint64_t at = brimvale::VfsHeader::kSize + brimvale::VfsEntry::kSize * count;
    for (std::size_t i : order) {
        entries[i].offset = at;
        at += entries[i].size;
    }
    const std::uint64_t archiveSize = at;
    for (std::size_t i = 0; i < count; ++i) {
        Entry &e = entries[i];
        if (e.owner >= 0) {
            const Entry &owner = entries[static_cast<std::size_t>(e.owner)];
            e.offset = owner.offset + (owner.size - e.size) / 2;  // somewhere inside, not always the start
        } else if (e.size == 0) {
            e.offset = rng.chance(0.5) ? archiveSize + 4096 : 0;  // a zero size reads nothing, wherever it points
        }
        if (e.offset > 0xFFFFFFFFull || e.size > 0xFFFFFFFFull)
            throw std::runtime_error("the archive outgrows 32-bit offsets");
    }

    std::filesystem::create_directories(folder);
    const std::string base = (folder / profile.name).string();
    std::filesystem::remove(base + ".stamp");

    {
        OutFile vfs(base + ".vfs");
        std::vector<brimvale::VfsEntry> records;
        records.reserve(count);
        for (const Entry &e : entries)
            records.push_back({e.hash, static_cast<std::uint32_t>(e.size), static_cast<std::uint32_t>(e.offset)});
        vfs.put(brimvale::EncodeVfsTable(brimvale::kVfsMagic, static_cast<std::int32_t>(count), records));
        for (std::size_t i : order)
            WriteEntryData(vfs, seed, i, entries[i].size);
        vfs.finish();
    }
    {
        OutFile names(base + ".names");
        for (const std::string &line : lines) {
            names.put(line);
            names.put("\n", 1);
        }
        names.finish();
    }

    // The tar: every path once, with the bytes of the last entry that lands there, in the order
    // those last entries have in the table.
    std::unordered_map<std::string, std::size_t> lastFor;
    for (std::size_t i = 0; i < count; ++i)
        lastFor[entries[i].path] = i;
    std::uint64_t files = 0;
    std::uint64_t fileBytes = 0;
    {
        const int archive = ::open((base + ".vfs").c_str(), O_RDONLY | O_CLOEXEC);
        if (archive < 0)
            throw std::runtime_error("cannot read the archive back");
        OutFile tar(base + ".tar");
        for (std::size_t i = 0; i < count; ++i) {
            const Entry &e = entries[i];
            if (lastFor[e.path] != i)
                continue;
            WriteTarHeader(tar, e.path, e.size);
            CopyRange(archive, e.offset, e.size, tar);
            tar.zeros(static_cast<std::size_t>((512 - e.size % 512) % 512));
            ++files;
            fileBytes += e.size;
        }
        ::close(archive);
        tar.zeros(1024);
        tar.zeros(static_cast<std::size_t>((10240 - tar.written() % 10240) % 10240));
        tar.finish();
    }

    std::size_t unknownCount = 0;
    std::size_t sharedCount = 0;
    for (const Entry &e : entries) {
        if (e.path.rfind("__Unknown/", 0) == 0)
            ++unknownCount;
        if (e.owner >= 0)
            ++sharedCount;
    }
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "%s profile=%s seed=%" PRIu64 " entries=%zu names=%zu archive_bytes=%" PRIu64
                  " files=%" PRIu64 " file_bytes=%" PRIu64 " unknown=%zu shared=%zu repeated=%zu\n",
                  kGeneratorVersion, profile.name.c_str(), seed, count, lines.size(), archiveSize, files, fileBytes,
                  unknownCount, sharedCount, count - static_cast<std::size_t>(files));
    OutFile stamp(base + ".stamp");
    stamp.put(summary);
    stamp.finish();
    std::fputs(summary, stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::uint64_t seed = 20240601;
    std::size_t nameLines = 1000000;
    std::size_t entries = 0;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--version") {
            std::printf("%s\n", kGeneratorVersion);
            return 0;
        } else if (a == "--seed" && hasValue) {
            seed = std::stoull(args[++i]);
        } else if (a == "--names" && hasValue) {
            nameLines = std::stoull(args[++i]);
        } else if (a == "--entries" && hasValue) {
            entries = std::stoull(args[++i]);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr,
                     "usage: make_bench_data PROFILE FOLDER [--seed N] [--names LINES] [--entries N]\n"
                     "  PROFILE: small (50,000 entries of 1-16 KiB), mixed (20,000 entries of 0-8 MiB, about\n"
                     "  1 GiB) or large (4 entries of 512-768 MiB, the last above 2 GiB). --entries cuts a\n"
                     "  profile down, for profiling under a slow tool.\n");
        return 2;
    }
    try {
        Profile profile = MakeProfile(positional[0]);
        if (entries > 0 && entries < profile.entries) {
            profile.entries = entries;
            if (!profile.fixedSizes.empty())
                profile.fixedSizes.resize(entries);
        }
        return Generate(profile, positional[1], seed, nameLines);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_bench_data: %s\n", e.what());
        return 1;
    }
}

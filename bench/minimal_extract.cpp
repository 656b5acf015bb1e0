// The floor that vfsunpack extract is measured against: only what the machine must do to unpack
// an archive, and nothing else. One read of the table, one pass over the names list, the folders
// made once, then per entry openat relative to its folder, one copy_file_range of the whole entry
// and close, on THREADS threads that each take the files of one folder at a time.
//
// No checks at all: a hostile archive can make it write anywhere. It is for the benchmark's own
// generated inputs only, and Linux only.
//
//   minimal_extract ARCHIVE NAMES OUT THREADS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    std::uint32_t hash, size, offset;
};

std::uint32_t Fnv1a(const char *begin, const char *end)
{
    std::uint32_t h = 0x811C9DC5u;
    for (const char *p = begin; p != end; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 0x01000193u;
    return h;
}

std::uint32_t Le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string ReadAll(const char *path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat st {};
    ::fstat(fd, &st);
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    ::close(fd);
    return text;
}

struct Folder {
    int fd = -1;
    std::vector<std::pair<std::string, const Entry *>> files;  // in table order
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: minimal_extract ARCHIVE NAMES OUT THREADS\n");
        return 2;
    }
    const int archive = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
    if (archive < 0 || out < 0) {
        std::perror("minimal_extract");
        return 1;
    }

    // One read of the header and the table.
    unsigned char header[8];
    if (::pread(archive, header, sizeof header, 0) != 8)
        return 1;
    const std::size_t count = static_cast<std::size_t>(std::max<std::int32_t>(static_cast<std::int32_t>(Le32(header + 4)), 0));
    std::vector<unsigned char> table(count * 12);
    if (::pread(archive, table.data(), table.size(), 8) != static_cast<ssize_t>(table.size()))
        return 1;
    std::vector<Entry> entries(count);
    std::unordered_map<std::uint32_t, std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        entries[i] = Entry{Le32(&table[i * 12]), Le32(&table[i * 12 + 4]), Le32(&table[i * 12 + 8])};
        names.emplace(entries[i].hash, std::string());
    }

    // One pass over the names list: the first line with a hash names it.
    const std::string list = ReadAll(argv[2]);
    const char *p = list.data();
    const char *const end = p + std::strlen(list.c_str());
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (eol == nullptr)
            eol = end;
        const char *last = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        const auto found = names.find(Fnv1a(p, last));
        if (found != names.end() && found->second.empty())
            found->second.assign(p, last);
        p = eol + 1;
    }

    // The entries by folder, the folders made once.
    std::map<std::string, Folder> folders;
    for (const Entry &entry : entries) {
        std::string name = names[entry.hash];
        if (name.empty()) {
            char unknown[32];
            std::snprintf(unknown, sizeof unknown, "__Unknown/%08X", entry.hash);
            name = unknown;
        }
        for (char &c : name)
            c = c == '\\' ? '/' : c;
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
        folders[folder].files.emplace_back(name.substr(slash == std::string::npos ? 0 : slash + 1), &entry);
    }
    for (auto &[path, folder] : folders) {
        if (path.empty()) {
            folder.fd = out;
            continue;
        }
        for (std::size_t at = path.find('/'); ; at = path.find('/', at + 1)) {
            ::mkdirat(out, path.substr(0, at).c_str(), 0777);
            if (at == std::string::npos)
                break;
        }
        folder.fd = ::openat(out, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    std::vector<Folder *> work;
    for (auto &item : folders)
        work.push_back(&item.second);
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
            const Folder &folder = *work[i];
            for (const auto &[name, entry] : folder.files) {
                const int fd = ::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                loff_t from = entry->offset;
                std::size_t left = entry->size;
                while (left > 0) {
                    const ssize_t n = ::copy_file_range(archive, &from, fd, nullptr, left, 0);
                    if (n <= 0)
                        break;
                    left -= static_cast<std::size_t>(n);
                }
                ::close(fd);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread &thread : pool)
        thread.join();
    return 0;
}

// vfsunpack list: one line, or one JSON object, per entry.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "content_type.h"
#include "failure.h"
#include "hash_text.h"
#include "json_text.h"
#include "known_names.h"
#include "messages.h"
#include "name_patterns.h"
#include "platform.h"
#include "surveyed_archive.h"
#include "terminal_text.h"
#include "units.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;

struct ListRow {
    VfsEntry entry;
    std::string name;
    std::string type;  // the long view only
    bool known = false;
};

// Prints the entries of one archive after another: one listing, or one JSON array for all. With
// several archives each entry says which one it is in. Rows come in table order and are printed
// at once, or held for the archive's end when another order is asked for.
class ListPrinter : public UnpackEvents {
public:
    // `index`: with the long view, the hashes that have a name.
    ListPrinter(const Arguments &args, const HashIndex *index) : m_args(args), m_index(index) {}

    // The entries that follow are `archive`'s (shown only when several are listed), read from `file`.
    void startArchive(std::optional<std::string> archive, platform::File &file)
    {
        m_archive = std::move(archive);
        m_file = &file;
    }

    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        ListRow row{entry, name, std::string(), false};
        if (m_index != nullptr) {
            row.type = typeOf(entry);
            row.known = m_index->find(entry.NameHash).has_value();
        }
        if (m_args.order == ListOrder::Table)
            print(row);
        else
            m_held.push_back(std::move(row));
    }

    // After each archive's run.
    void finishArchive()
    {
        const auto key = [this](const ListRow &a, const ListRow &b) {
            switch (m_args.order) {
            case ListOrder::Name: return a.name < b.name;
            case ListOrder::Size: return a.entry.Size < b.entry.Size;
            default: return a.entry.Offset < b.entry.Offset;
            }
        };
        std::stable_sort(m_held.begin(), m_held.end(), key);
        for (const ListRow &row : m_held)
            print(row);
        m_held.clear();
    }

    // After the last archive.
    void close()
    {
        if (m_args.json)
            std::printf(m_first ? "[]\n" : "\n]\n");
    }

private:
    void print(const ListRow &row)
    {
        const VfsEntry &entry = row.entry;
        if (m_args.json) {
            const std::string archive = m_archive ? "\"archive\": " + JsonString(*m_archive) + ", " : std::string();
            const std::string more =
                m_index ? ", \"type\": " + JsonString(row.type) + ", \"known\": " + (row.known ? "true" : "false") : "";
            std::printf("%s\n  {%s\"name\": %s, \"hash\": %lu, \"offset\": %lu, \"size\": %lu%s}", m_first ? "[" : ",",
                        archive.c_str(), JsonString(row.name).c_str(), static_cast<unsigned long>(entry.NameHash),
                        static_cast<unsigned long>(entry.Offset), static_cast<unsigned long>(entry.Size), more.c_str());
            m_first = false;
            return;
        }
        if (m_archive)
            std::printf("%s\t", TerminalText(*m_archive).c_str());
        const std::string size = m_args.human ? HumanSize(entry.Size) : std::to_string(entry.Size);
        std::printf("%s\t%s\t%s", TerminalText(row.name).c_str(), OffsetText(entry.Offset).c_str(), size.c_str());
        if (m_index)
            std::printf("\t%s\t%s", row.type.c_str(), row.known ? "known" : "unknown");
        std::printf("\n");
    }

    // The kind of file the entry's first bytes suggest. The run reads the table at positions of
    // its own, so the file's position is put back.
    std::string typeOf(const VfsEntry &entry)
    {
        unsigned char sample[kContentSampleSize];
        const std::uint64_t position = m_file->position();
        m_file->seek(entry.Offset);
        const std::size_t wanted = std::min<std::size_t>(entry.Size, sizeof sample);
        const std::size_t got = m_file->read(sample, wanted);
        const bool failed = m_file->readFailed();
        m_file->seek(position);
        if (failed)
            throw Failure::StreamRead();
        // Bytes beyond the end of the file tell nothing; an entry with none there is not empty.
        return std::string(got == 0 && wanted > 0 ? "?" : GuessContentType(sample, got));
    }

    const Arguments &m_args;
    const HashIndex *m_index;
    platform::File *m_file = nullptr;
    bool m_first = true;
    std::optional<std::string> m_archive;
    std::vector<ListRow> m_held;
};

}  // namespace

// The archives are opened and checked before anything else is read, so that a wrong archive is
// told at once, not after a long names list, and a run reads the files it checked. One names
// list serves them all, read once for the hashes of every table.
int RunList(const Arguments &args)
{
    std::optional<std::vector<OpenedArchive>> archives = OpenArchives(args.archives);
    if (!archives)
        return kExitFailure;
    std::optional<std::vector<std::uint32_t>> hashes(std::in_place);
    for (OpenedArchive &archive : *archives) {
        const std::optional<std::vector<std::uint32_t>> more =
            hashes ? ReadNameHashes(archive, kMostHashesReadAhead - hashes->size()) : std::nullopt;
        if (!more) {
            hashes.reset();  // too many to read ahead: the whole lists
            break;
        }
        hashes->insert(hashes->end(), more->begin(), more->end());
    }
    const KnownNames names = LoadKnownNames(hashes, args.names, PrintWarning);
    ListPrinter printer(args, args.verbose ? &names.index : nullptr);
    UnpackOptions options;
    options.extract = false;
    NamePatterns globs(args.texts, args.ignoreCase || platform::NamesIgnoreCase());
    if (args.unknownOnly || !globs.empty()) {
        options.selected = [&names, &args, &globs](const VfsEntry &entry, const std::string &name) {
            if (args.unknownOnly && names.index.find(entry.NameHash).has_value())
                return false;
            return globs.empty() || globs.fits(name);
        };
    }
    for (std::size_t i = 0; i < archives->size(); ++i) {
        printer.startArchive(archives->size() > 1 ? std::optional(args.archives[i]) : std::nullopt,
                             (*archives)[i].file);
        UnpackWithKnownNames((*archives)[i], names, options, printer);
        printer.finishArchive();
    }
    printer.close();
    return 0;
}

}  // namespace brimvale::cli

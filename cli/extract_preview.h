// extract --dry-run: what a run would write, replace or refuse, with nothing touched.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "unpack.h"

namespace brimvale::cli {

// Watches a listing run (UnpackOptions::extract false) over the archive at `archivePath`, whose
// tree would go below `root`, and prints for each entry what a real run would do with it:
// "write PATH", "replace PATH" or "refuse PATH: WHY". The paths are looked at, never changed.
class ExtractPreview : public UnpackEvents {
public:
    ExtractPreview(std::string archivePath, std::string root);

    void entryNamed(const VfsEntry &entry, const std::string &name) override;

    std::uint64_t written() const { return m_written; }
    std::uint64_t replaced() const { return m_replaced; }
    std::uint64_t refused() const { return m_refused; }
    std::uint64_t bytes() const { return m_bytes; }

private:
    // Why the entry would be refused, or nothing; `relative` becomes the path below the root.
    std::string refusal(const std::string &name, std::string &relative) const;

    std::string m_archivePath;
    std::string m_root;
    std::unordered_set<std::string> m_seen;  // name keys of the paths the run would write
    std::uint64_t m_written = 0;
    std::uint64_t m_replaced = 0;
    std::uint64_t m_refused = 0;
    std::uint64_t m_bytes = 0;
};

}  // namespace brimvale::cli

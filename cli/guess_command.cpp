// guess: every candidate a template makes, tried on every core.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "name_hash.h"
#include "known_names.h"
#include "messages.h"
#include "name_list.h"
#include "name_search.h"
#include "name_template.h"
#include "platform.h"
#include "progress.h"
#include "surveyed_archive.h"

namespace brimvale::cli {

namespace {

// Candidates a thread takes at a time: enough that handing them out costs nothing, few enough
// that a stop is seen within milliseconds.
constexpr std::uint64_t kChunk = 1 << 16;

// 1000000 as "1,000,000".
std::string Grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// The word lists, read whole: the template walks them over and over.
std::vector<NameList> LoadWordLists(const std::vector<std::string> &paths)
{
    std::vector<NameList> lists;
    for (const std::string &path : paths) {
        platform::File file = path == kStandardInputName ? platform::File::StandardInput()
                                                         : platform::File::OpenForReading(path);
        lists.push_back(NameList::Load(file));
        if (const auto line = lists.back().nulLine()) {
            PrintWarning("the word list " + path + " ends at a NUL byte on line " + std::to_string(*line) +
                         "; the lines after it are ignored");
        }
    }
    return lists;
}

// The work shared by the threads of one guess.
class GuessRun {
public:
    GuessRun(const NameTemplate &pattern, std::uint64_t total, NameSearch &search, bool variants,
             ProgressLine &progress)
        : m_pattern(pattern), m_total(total), m_search(search), m_variants(variants), m_progress(progress)
    {
    }

    // The progress line shares the terminal with the finds: it is drawn between them.
    void showProgress(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.show(text, true);
    }

    void work()
    {
        TemplateCursor cursor(m_pattern);
        std::string forms[6];
        for (;;) {
            if (m_stop.load(std::memory_order_relaxed))
                return;
            const std::uint64_t first = m_next.fetch_add(kChunk, std::memory_order_relaxed);
            if (first >= m_total)
                return;
            const std::uint64_t count = std::min(kChunk, m_total - first);
            cursor.seek(first);
            for (std::uint64_t k = 0;;) {
                if (!m_variants) {
                    const std::uint32_t hash = HashName(cursor.c_str());
                    if (m_search.isEntryHash(hash))
                        offer(hash, cursor.text());
                } else {
                    ForEachVariant(cursor.text(), forms, [&](std::string_view form) {
                        const std::uint32_t hash = HashName(form.data());
                        if (m_search.isEntryHash(hash))
                            offer(hash, form);
                    });
                }
                if (++k == count || !cursor.next())
                    break;
            }
            m_tried.fetch_add(count, std::memory_order_relaxed);
        }
    }

    void stop() { m_stop.store(true); }
    std::uint64_t tried() const { return m_tried.load(std::memory_order_relaxed); }
    std::size_t found() const { return m_found.load(std::memory_order_relaxed); }

private:
    // A hash of an entry: rare, so one lock for all threads costs nothing. Finds and collisions
    // are printed at once, so that a run stopped later leaves them printed.
    void offer(std::uint32_t hash, std::string_view candidate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const NameSearch::Outcome outcome = m_search.offer(hash, candidate);
        if (outcome.verdict == NameSearch::Verdict::Find || outcome.verdict == NameSearch::Verdict::Collision)
            m_progress.clear();
        if (outcome.verdict == NameSearch::Verdict::Find) {
            PrintFind(candidate);
            m_found.fetch_add(1, std::memory_order_relaxed);
        } else if (outcome.verdict == NameSearch::Verdict::Collision) {
            PrintCollision(candidate, hash, outcome.name);
        }
    }

    const NameTemplate &m_pattern;
    const std::uint64_t m_total;
    NameSearch &m_search;
    const bool m_variants;
    ProgressLine &m_progress;
    std::mutex m_mutex;
    std::atomic<std::uint64_t> m_next{0};
    std::atomic<std::uint64_t> m_tried{0};
    std::atomic<std::size_t> m_found{0};
    std::atomic<bool> m_stop{false};
};

}  // namespace

int RunGuess(const Arguments &args)
{
    // A template that cannot be read is a wrong command line, told before anything is read.
    {
        const std::vector<NameList> none(args.words.size());
        std::vector<const NameList *> lists;
        for (const NameList &list : none)
            lists.push_back(&list);
        try {
            NameTemplate::Parse(args.pattern, lists);
        } catch (const TemplateError &error) {
            throw UsageError(error.what());
        }
    }
    platform::WatchStopSignals();
    std::optional<SurveyedArchive> survey = SurveyArchive(args);
    if (!survey)
        return 1;
    const std::vector<NameList> lists = LoadWordLists(args.words);
    std::vector<const NameList *> words;
    for (const NameList &list : lists)
        words.push_back(&list);
    const NameTemplate pattern = NameTemplate::Parse(args.pattern, words);
    // A count beyond 64 bits is never reached: the run goes on until it is stopped.
    const std::optional<std::uint64_t> count = pattern.count();
    const std::uint64_t total = count.value_or(UINT64_MAX);
    NameSearch search = survey->search();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s%s candidates%s, %zu unknown hashes, %u threads\n", count ? "" : "more than ",
                 Grouped(total).c_str(), args.variants ? " in up to 6 forms each" : "", search.unknownCount(), threads);
    if (total == 0 || search.entryHashCount() == 0)
        return 0;

    ProgressLine progress(stderr, platform::StandardErrorIsTerminal());
    GuessRun run(pattern, total, search, args.variants, progress);
    std::vector<std::thread> workers;
    std::atomic<unsigned> running{threads};
    std::mutex doneMutex;
    std::condition_variable done;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            run.work();
            std::lock_guard<std::mutex> lock(doneMutex);
            if (--running == 0)
                done.notify_all();
        });
    }
    const auto started = std::chrono::steady_clock::now();
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        while (running > 0) {
            done.wait_for(lock, std::chrono::milliseconds(100));
            if (StopStatus() != 0)
                run.stop();
            if (progress.due()) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                const std::uint64_t tried = run.tried();
                char text[160];
                std::snprintf(text, sizeof text, "%s of %s candidates (%.1f%%), %.1f million a second, %zu found",
                              Grouped(tried).c_str(), Grouped(total).c_str(),
                              100.0 * static_cast<double>(tried) / static_cast<double>(total),
                              seconds > 0 ? static_cast<double>(tried) / seconds / 1e6 : 0.0, run.found());
                lock.unlock();
                run.showProgress(text);
                lock.lock();
            }
        }
    }
    for (std::thread &worker : workers)
        worker.join();
    progress.clear();
    return StopStatus();
}

}  // namespace brimvale::cli

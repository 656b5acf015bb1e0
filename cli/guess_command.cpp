// guess: every candidate a template makes, tried on every core.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "candidate_search.h"
#include "candidate_share.h"
#include "chance_finds.h"
#include "commands.h"
#include "hash_probe.h"
#include "known_names.h"
#include "messages.h"
#include "name_list.h"
#include "name_parts.h"
#include "name_search.h"
#include "name_template.h"
#include "platform.h"
#include "progress.h"
#include "surveyed_archive.h"
#include "template_search.h"

namespace brimvale::cli {

namespace {

// Candidates a thread takes at a time: enough that handing them out costs nothing, few enough
// that a stop is seen within milliseconds.
constexpr std::uint64_t kChunk = 1 << 16;

// The forms --variants tries of each candidate, at most.
constexpr std::uint64_t kMostForms = 6;

// The word lists, read whole: the template walks them over and over.
std::vector<NameList> LoadWordLists(const std::vector<std::string> &paths)
{
    std::vector<NameList> lists;
    for (const std::string &path : paths) {
        platform::File file = path == kStandardInputName ? platform::File::StandardInput()
                                                         : platform::File::OpenForReading(path);
        lists.push_back(NameList::Load(file, kLongestListLine));
        if (const std::size_t longLines = lists.back().longLines(); longLines > 0) {
            PrintWarning(LongLinesText("the word list " + path,
                                       LinesRead{std::nullopt, true, longLines, lists.back().firstLongLine()}));
        }
        if (const auto line = lists.back().nulLine()) {
            PrintWarning("the word list " + path + " ends at a NUL byte on line " + std::to_string(*line) +
                         "; the lines after it are ignored");
        }
    }
    return lists;
}

// The work shared by the threads of one guess. The range of candidates and the hashes looked
// for are decided before: the dealer hands the range out, the search knows the hashes.
class GuessRun {
public:
    GuessRun(const CandidateSearch &engine, ChunkDealer &dealer, NameSearch &search, FindReport &report,
             ProgressLine &progress)
        : m_engine(engine), m_dealer(dealer), m_search(search), m_report(report), m_progress(progress)
    {
    }

    // The progress line shares the terminal with the finds: it is drawn between them.
    void showProgress(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.show(text, true);
    }

    // The loop of thread `taker`: chunk after chunk, until the range is handed out or the run
    // stopped. A chunk counts as done only once every candidate in it is tried.
    void work(std::size_t taker)
    {
        CandidateSearch::Walker walker(m_engine);
        const CandidateSearch::OnHit onHit = [this](std::uint64_t, std::string_view text, std::uint32_t hash) {
            offer(hash, text);
        };
        while (const std::optional<CandidateRange> chunk = m_dealer.take(taker)) {
            walker.search(chunk->first, chunk->count(), onHit);
            m_dealer.finish(taker);
        }
    }

    std::size_t found() const { return m_found.load(std::memory_order_relaxed); }
    // The failure that ended the run, if one did.
    std::exception_ptr failure() const { return m_failure; }

private:
    // A hash of an entry: rare, so one lock for all threads costs nothing. Finds and collisions
    // are printed at once, so that a run stopped later leaves them printed. A find that cannot
    // be added to --add-to's list ends the run: no more chunks are handed out.
    void offer(std::uint32_t hash, std::string_view candidate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure)
            return;
        const NameSearch::Outcome outcome = m_search.offer(hash, candidate);
        if (outcome.verdict == NameSearch::Verdict::Find || outcome.verdict == NameSearch::Verdict::Collision)
            m_progress.clear();
        if (outcome.verdict == NameSearch::Verdict::Find) {
            m_found.fetch_add(1, std::memory_order_relaxed);
            try {
                m_report.find(candidate, hash);
            } catch (...) {
                m_failure = std::current_exception();
                m_dealer.stop();
            }
        } else if (outcome.verdict == NameSearch::Verdict::Collision) {
            PrintCollision(candidate, hash, outcome.name);
        }
    }

    const CandidateSearch &m_engine;
    ChunkDealer &m_dealer;
    NameSearch &m_search;
    FindReport &m_report;
    ProgressLine &m_progress;
    std::mutex m_mutex;
    std::atomic<std::size_t> m_found{0};
    std::exception_ptr m_failure;
};

// The candidates this run tries: the share of --part, without the first --skip of them.
CandidateRange RunRange(const Arguments &args, const std::optional<std::uint64_t> &count)
{
    if (!count && (args.part || args.skip))
        throw UsageError("the template makes more than 2^64 candidates, too many to share out with --part or --skip");
    const std::uint64_t total = count.value_or(UINT64_MAX);
    const CandidateRange share = args.part ? ShareOf(total, args.part->part, args.part->parts) : CandidateRange{0, total};
    const std::optional<CandidateRange> range = Skipped(share, args.skip.value_or(0));
    if (!range) {
        throw UsageError("--skip " + std::to_string(*args.skip) + " is beyond the " +
                         GroupedCount(share.count(), "candidate", "candidates") + " of the run");
    }
    return *range;
}

// "1,000 candidates", with the share they are of when --part or --skip cut the run.
std::string CountText(const Arguments &args, const std::optional<std::uint64_t> &count, CandidateRange range)
{
    std::string text = (count ? "" : "more than ") + GroupedCount(range.count(), "candidate", "candidates");
    if (args.part || args.skip) {
        text += " of " + Grouped(*count) + " (";
        if (args.part)
            text += "part " + std::to_string(args.part->part) + "/" + std::to_string(args.part->parts);
        if (args.skip)
            text += std::string(args.part ? ", " : "") + "the first " + Grouped(*args.skip) + " skipped";
        text += ")";
    }
    if (args.variants)
        text += " in up to 6 forms each";
    return text;
}

// Runs the threads until the range is done, the user stops the run or a find fails; the
// progress line meanwhile.
void RunThreads(GuessRun &run, ChunkDealer &dealer, CandidateRange range, unsigned threads, ProgressLine &progress)
{
    std::vector<std::thread> workers;
    std::atomic<unsigned> running{threads};
    std::mutex doneMutex;
    std::condition_variable done;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            run.work(t);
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
                dealer.stop();
            if (progress.due()) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                const std::uint64_t tried = dealer.tried();
                char rate[96];
                std::snprintf(rate, sizeof rate, "%.1f million a second, %zu found",
                              seconds > 0 ? static_cast<double>(tried) / seconds / 1e6 : 0.0, run.found());
                const std::string text = ProgressText(
                    tried, range.count(), seconds, Grouped(tried) + " of " + Grouped(range.count()) + " candidates", rate);
                lock.unlock();
                run.showProgress(text);
                lock.lock();
            }
        }
    }
    for (std::thread &worker : workers)
        worker.join();
    progress.clear();
}

// What a run that ended early tells: how far it got, as the --skip that resumes it.
void TellResume(const Arguments &args, CandidateRange range, std::uint64_t doneBelow, bool madeOfNames)
{
    const std::uint64_t shareFirst = range.first - args.skip.value_or(0);
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: stopped after %s of %s; the same command with --skip %llu resumes it%s\n",
                 Grouped(doneBelow - range.first).c_str(), GroupedCount(range.count(), "candidate", "candidates").c_str(),
                 static_cast<unsigned long long>(doneBelow - shareFirst),
                 madeOfNames ? " while the names lists stay as they are" : "");
}

}  // namespace

int RunTemplateSearch(const Arguments &args, Survey &survey, TemplateSearch plan)
{
    const std::optional<std::uint64_t> count = plan.pattern.count();
    const CandidateRange range = RunRange(args, count);
    NameSearch search = survey.search();
    const unsigned threads =
        args.jobs > 0 ? static_cast<unsigned>(args.jobs) : std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t forms = args.variants ? kMostForms : 1;
    plan.origin.chance = ExpectedChanceFinds(count ? std::optional(range.count()) : std::nullopt, forms,
                                             search.unknownCount());
    std::string counted = plan.countPrefix + CountText(args, count, range) + ", " +
                          GroupedCount(search.unknownCount(), "unknown hash", "unknown hashes");
    if (survey.several())
        counted += " in " + std::to_string(survey.archives.size()) + " archives";
    counted += ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    TellChance(counted, *plan.origin.chance, args.maxChance);
    const std::unique_ptr<NamesAppender> addTo = OpenAddTo(args.addTo, survey);
    FindReport report(survey, args.json, plan.origin, addTo.get());
    if (range.count() == 0 || search.entryHashCount() == 0) {
        report.finish();
        return 0;
    }

    const CandidateSearch engine(plan.pattern, search.entryHashes(), args.variants);
    if (!LibraryHashIsFnv1a())
        PrintError(kSlowLibraryNote);
    ProgressLine progress(stderr, platform::StandardErrorIsTerminal());
    ChunkDealer dealer(range, kChunk, threads);
    GuessRun run(engine, dealer, search, report, progress);
    RunThreads(run, dealer, range, threads, progress);
    report.finish();
    const std::uint64_t doneBelow = dealer.doneBelow();
    if (doneBelow < range.end && count)
        TellResume(args, range, doneBelow, plan.madeOfNames);
    if (run.failure())
        std::rethrow_exception(run.failure());
    return StopStatus();
}

int RunGuess(const Arguments &args)
{
    // A template that cannot be read is a wrong command line, told before anything is read.
    const std::size_t listCount = args.words.size() + (args.wordsFromNames ? 1 : 0);
    {
        const std::vector<NameList> none(listCount);
        std::vector<const NameList *> lists;
        for (const NameList &list : none)
            lists.push_back(&list);
        try {
            NameTemplate::Parse(args.pattern, lists);
        } catch (const TemplateError &error) {
            throw UsageError(error.what(), "guess");
        }
    }
    platform::WatchStopSignals();
    std::optional<Survey> survey =
        SurveyArchives(args, args.wordsFromNames ? ListsNeeded::Whole : ListsNeeded::ForTables);
    if (!survey)
        return 1;
    // The known names' words, when asked for, are {words}; the --words files follow.
    std::vector<NameList> lists;
    if (args.wordsFromNames)
        lists.push_back(WordsOfNames({&survey->names.list}));
    for (NameList &list : LoadWordLists(args.words))
        lists.push_back(std::move(list));
    std::vector<const NameList *> words;
    for (const NameList &list : lists)
        words.push_back(&list);
    const NameTemplate pattern = NameTemplate::Parse(args.pattern, words);
    FindOrigin origin;
    origin.method = "guess";
    origin.pattern = args.pattern;
    return RunTemplateSearch(args, *survey, TemplateSearch{pattern, "", origin, args.wordsFromNames});
}

int RunRecombine(const Arguments &args)
{
    platform::WatchStopSignals();
    std::optional<Survey> survey = SurveyArchives(args, ListsNeeded::Whole);
    if (!survey)
        return 1;
    const NameParts parts = SplitNames({&survey->names.list});
    // Every folder, then every base name, then every extension: the extension changes fastest.
    const NameTemplate pattern =
        NameTemplate::Parse("{words}{words2}{words3}", {&parts.folders, &parts.baseNames, &parts.extensions});
    const std::string prefix = Grouped(parts.folders.count()) + " folders, " + Grouped(parts.baseNames.count()) +
                               " base names, " + Grouped(parts.extensions.count()) + " extensions: ";
    FindOrigin origin;
    origin.method = "recombine";
    return RunTemplateSearch(args, *survey, TemplateSearch{pattern, prefix, origin, true});
}

}  // namespace brimvale::cli

// vfsunpack end to end with pipes: a names list that comes through one, an archive checked before
// such a list is read, and a stop asked for while one is still coming in, or not yet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace brimvale {
namespace {

// Far longer than any run here takes: a program still running then is taken to hang, and the
// alarm ends it, so that the test fails instead of waiting for ever.
constexpr unsigned kHangSeconds = 30;

// vfsunpack started in the background in `folder`, with `input` (-1: /dev/null) as its standard
// input; what it prints is collected.
class BackgroundRun {
public:
    // With `terminal`, the program runs in a session of its own on a new terminal, its standard
    // input, which typeIn() types into.
    BackgroundRun(const std::vector<std::string> &args, const std::string &folder, int input = -1,
                  bool terminal = false)
        : m_outPath(m_capture / "out"), m_errPath(m_capture / "err")
    {
        m_pid = terminal ? ::forkpty(&m_terminal, nullptr, nullptr, nullptr) : ::fork();
        if (m_pid == 0) {
            // Whatever the test runner blocked or ignored would stay so in the program.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = terminal ? 0 : input >= 0 ? input : ::open("/dev/null", O_RDONLY);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::dup2(in, 0);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            ::alarm(kHangSeconds);
            testing::Exec(VFSUNPACK_PATH, args);
        }
    }
    ~BackgroundRun()
    {
        if (running()) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    BackgroundRun(const BackgroundRun &) = delete;
    BackgroundRun &operator=(const BackgroundRun &) = delete;

    pid_t pid() const { return m_pid; }
    void typeIn(const std::string &keys) const
    {
        ASSERT_EQ(::write(m_terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits until the program, not the test's copy of itself, has taken SIGINT and SIGTERM over;
    // false when it ended first.
    bool watchesStops()
    {
        constexpr unsigned long long kBoth = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        while (running()) {
            std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
            std::string line;
            bool named = false;
            unsigned long long caught = 0;
            while (std::getline(status, line)) {
                named = named || line == "Name:\tvfsunpack";
                if (line.rfind("SigCgt:", 0) == 0)
                    caught = std::strtoull(line.c_str() + 7, nullptr, 16);
            }
            if (named && (caught & kBoth) == kBoth)
                return true;
            ::usleep(1000);
        }
        return false;
    }

    bool running()
    {
        if (!m_waitStatus) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_waitStatus = status;
        }
        return !m_waitStatus;
    }

    // True once the program has ended, within `seconds`.
    bool endsWithin(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline)
            ::usleep(10000);
        return !running();
    }

    // What it has printed on standard output so far.
    std::string output() const
    {
        std::ifstream out(m_outPath, std::ios::binary);  // not there until the program starts
        return std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    }

    // Waits for the program to end. The status is -1 when a signal ended it.
    ProcessResult wait()
    {
        if (!m_waitStatus) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_waitStatus = status;
        }
        ProcessResult result;
        result.status = WIFEXITED(*m_waitStatus) ? WEXITSTATUS(*m_waitStatus) : -1;
        result.out = ReadFile(m_outPath);
        result.err = ReadFile(m_errPath);
        if (WIFSIGNALED(*m_waitStatus))
            result.err += "[ended by signal " + std::to_string(WTERMSIG(*m_waitStatus)) + "]";
        return result;
    }

private:
    TempDir m_capture;
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
    int m_terminal = -1;
    std::optional<int> m_waitStatus;
};

// Writes `text` to the pipe `fd` and closes it. A reader that ends early makes the write fail:
// it is done on a thread of its own, where the SIGPIPE that comes with that stays.
void WriteAndClose(int fd, const std::string &text)
{
    std::thread([fd, &text] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }).join();
}

// Opens the FIFO `path` for writing once `run` has opened it for reading; -1 when the program
// ended without doing so.
int OpenWhenRead(const std::string &path, BackgroundRun &run)
{
    for (;;) {
        // Without a reader, a FIFO refuses a writer that does not wait (ENXIO).
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || !run.running())
            return -1;
        ::usleep(1000);
    }
}

class CliPipesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VfsWriter writer;
        writer.add("textures/a.dds", "texture bytes").add("sounds\\wind.wav", "wave");
        writer.writeTo(archive);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }

    TempDir dir;
    const std::string archive = dir / "data.vfs";
    const std::string fifo = dir / "names.fifo";
};

TEST_F(CliPipesTest, ANamesListThroughAPipeIsReadToItsEnd)
{
    // More than a pipe holds and more than one read of the names loader, with the names the
    // archive uses at the very end.
    std::string names;
    for (int i = 0; names.size() < (std::size_t{3} << 20); ++i)
        names += "data/filler/file" + std::to_string(i) + ".bin\n";
    names += "sounds\\wind.wav\r\ntextures/a.dds";
    const std::vector<std::string> namesArguments[] = {{"--names", "-"}, {"--names", "/dev/stdin"}, {"--names=-"}};
    for (const std::string command : {"list", "extract"}) {
        for (const std::vector<std::string> &namesArgument : namesArguments) {
            SCOPED_TRACE(command + " " + namesArgument.back());
            fs::remove_all(dir.path() / "data");
            std::vector<std::string> args = {command, archive};
            args.insert(args.end(), namesArgument.begin(), namesArgument.end());
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            BackgroundRun run(args, dir.path().string(), ends[0]);
            ::close(ends[0]);
            WriteAndClose(ends[1], names);
            const ProcessResult result = run.wait();
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            if (command == "list") {
                EXPECT_EQ(result.out, "textures/a.dds\t00000020\t13\nsounds\\wind.wav\t0000002D\t4\n");
            } else {
                EXPECT_EQ(ReadFile(dir.path() / "data/textures/a.dds"), "texture bytes");
                EXPECT_EQ(ReadFile(dir.path() / "data/sounds/wind.wav"), "wave");
            }
        }
    }
}

TEST_F(CliPipesTest, TheArchiveIsCheckedBeforeTheNamesListIsRead)
{
    // The names list is a FIFO that no one ever writes to: reading it would wait for ever.
    WriteFile(dir.path() / "short.vfs", "\x0D\x35\x11");
    const std::pair<std::string, std::string> archives[] = {
        {dir / "missing.vfs", "Cannot open file \"" + (dir / "missing.vfs") + "\". No such file or directory."},
        {dir / "short.vfs", "Invalid VFS archive!"},
        {dir.path().string(), "Cannot open file \"" + dir.path().string() + "\". Is a directory."},
    };
    for (const std::string command : {"list", "extract"}) {
        for (const auto &[path, text] : archives) {
            SCOPED_TRACE(command + " " + path);
            BackgroundRun run({command, path, "--names", fifo}, dir.path().string());
            const ProcessResult result = run.wait();
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "vfsunpack: " + text + "\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST_F(CliPipesTest, AStopAskedForWhileTheNamesListComesInEndsTheRunBeforeItsFirstEntry)
{
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto &[signal, status] : cases) {
        SCOPED_TRACE(signal);
        BackgroundRun run({"extract", archive, "--names", fifo}, dir.path().string());
        // Once the program reads the list, it watches for stops; it waits there for the names.
        const int names = OpenWhenRead(fifo, run);
        ASSERT_GE(names, 0) << run.wait().err;
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        WriteAndClose(names, "textures/a.dds\nsounds\\wind.wav\n");
        const ProcessResult result = run.wait();
        EXPECT_EQ(result.status, status) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir.path() / "data"));
    }
}

TEST_F(CliPipesTest, AStopWhileAListIsAwaitedEndsTheRunAtOnce)
{
    // A list that no one writes to: a FIFO no writer ever opens, a pipe whose writer holds it open
    // after a line cut short, a terminal where nothing is typed. Each command that reads one stops
    // at SIGINT or SIGTERM (Ctrl-C, typed on the terminal), with nothing made and nothing said.
    fs::create_directories(dir.path() / "tree");
    WriteFile(dir.path() / "tree/a.txt", "a");
    const std::string tree = dir / "tree";
    const auto commands = [&](const std::string &list) {
        return std::vector<std::vector<std::string>>{
            {"extract", archive, "--names", list},
            {"pack", tree, dir / "new.vfs", "--names", list},
            {"scan", archive, "--names", list},
            {"match", archive, "--names", "/dev/null", "--from", list},
            {"guess", archive, "--names", "/dev/null", "--template", "{words}", "--words", list},
        };
    };
    enum class Source { Fifo, Pipe, Terminal };
    const std::pair<Source, int> sources[] = {{Source::Fifo, SIGINT},     {Source::Fifo, SIGTERM},
                                              {Source::Pipe, SIGTERM},    {Source::Pipe, SIGINT},
                                              {Source::Terminal, SIGINT}};
    for (const auto &[source, signal] : sources) {
        for (const std::vector<std::string> &args : commands(source == Source::Fifo ? fifo : "-")) {
            const std::string label = args[0] + (source == Source::Fifo   ? " from a FIFO"
                                                 : source == Source::Pipe ? " from a pipe"
                                                                          : " from a terminal") +
                                      ", signal " + std::to_string(signal);
            int ends[2] = {-1, -1};
            if (source == Source::Pipe) {
                ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            }
            BackgroundRun run(args, dir.path().string(), ends[0], source == Source::Terminal);
            if (ends[0] >= 0) {
                ::close(ends[0]);
                ASSERT_EQ(::write(ends[1], "textures/a", 10), 10);
            }
            ASSERT_TRUE(run.watchesStops()) << label << ": " << run.wait().err;
            if (source == Source::Terminal)
                run.typeIn("\x03");
            else
                ASSERT_EQ(::kill(run.pid(), signal), 0);
            const bool stopped = run.endsWithin(20);
            if (ends[1] >= 0)
                ::close(ends[1]);
            EXPECT_TRUE(stopped) << label;
            const ProcessResult result = run.wait();
            EXPECT_EQ(result.status, 128 + signal) << label << ": " << result.err;
            EXPECT_EQ(result.err, "") << label;
            EXPECT_EQ(result.out, "") << label;
            EXPECT_FALSE(fs::exists(dir.path() / "data")) << label;
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << label;
        }
    }
}

TEST_F(CliPipesTest, MatchTriesEachCandidateFromAPipeAsItComes)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    BackgroundRun run({"match", archive, "--names", "/dev/null", "--from", "-"}, dir.path().string(), ends[0]);
    ::close(ends[0]);
    const std::string finds[] = {"textures/a.dds", "sounds\\wind.wav"};
    std::string expected;
    for (const std::string &find : finds) {
        const std::string line = find + "\n";
        ASSERT_EQ(::write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        expected += line;
        // Printed while the pipe stays open: far less than a buffer has come, and no end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (run.running() && std::chrono::steady_clock::now() < deadline && run.output() != expected)
            ::usleep(10000);
        EXPECT_EQ(run.output(), expected) << find;
    }
    ::close(ends[1]);
    const ProcessResult result = run.wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
}

// Waits until `ready` holds or the program has ended; false then, or after a minute.
template <typename F>
bool WaitUntil(BackgroundRun &run, F &&ready)
{
    for (int i = 0; i < 60000; ++i) {
        if (ready())
            return true;
        if (!run.running())
            return false;
        ::usleep(1000);
    }
    return false;
}

// True when the process holds a file whose path ends in `name` open.
bool HoldsOpen(pid_t pid, const std::string &name)
{
    std::error_code error;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

// A stop asked for during an entry of gigabytes ends the run within that entry, not at its end:
// the entry is abandoned (its file removed, as a run stopped before it leaves), and the status
// says that a signal ended the run, on one thread or several. The same for pack, whose new archive
// is never made. The entry's bytes lie in a sparse part of the archive and cost no disk.
TEST_F(CliPipesTest, AStopDuringALongEntryEndsTheRunWithinIt)
{
    constexpr std::uint32_t kLong = std::uint32_t{3} << 30;
    constexpr std::uint32_t kAt = 4096;
    const std::string longArchive = dir / "long.vfs";
    VfsWriter writer;
    writer.add("a.bin", "aaaa").addRecord(HashName("big.bin"), kLong, kAt);
    writer.writeTo(longArchive);
    fs::resize_file(longArchive, std::uint64_t{kAt} + kLong);
    WriteFile(dir.path() / "names.list", "a.bin\nbig.bin\n");
    fs::create_directories(dir.path() / "tree");
    WriteFile(dir.path() / "tree/a.bin", "aaaa");
    WriteFile(dir.path() / "tree/big.bin", "");
    fs::resize_file(dir.path() / "tree/big.bin", kLong);
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto &[signal, status] : cases) {
        for (const char *jobs : {"1", "2"}) {
            SCOPED_TRACE(std::to_string(signal) + ", --jobs " + jobs);
            const fs::path out = dir.path() / ("out" + std::to_string(signal) + jobs);
            BackgroundRun run({"extract", longArchive, "--names", dir / "names.list", "--out", out.string(), "--jobs",
                               jobs, "--quiet"},
                              dir.path().string());
            // Once its file is there, the entry is being copied.
            ASSERT_TRUE(WaitUntil(run, [&] { return fs::exists(out / "big.bin"); })) << run.wait().err;
            ASSERT_EQ(::kill(run.pid(), signal), 0);
            const ProcessResult result = run.wait();
            EXPECT_EQ(result.status, status) << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_FALSE(fs::exists(out / "big.bin"));
            EXPECT_EQ(ReadFile(out / "a.bin"), "aaaa");
        }
        SCOPED_TRACE(std::to_string(signal) + ", pack");
        BackgroundRun run({"pack", dir / "tree", dir / "packed.vfs", "--names", dir / "names.list", "--quiet"},
                          dir.path().string());
        ASSERT_TRUE(WaitUntil(run, [&] { return HoldsOpen(run.pid(), "/tree/big.bin"); })) << run.wait().err;
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        const ProcessResult result = run.wait();
        EXPECT_EQ(result.status, status) << result.err;
        EXPECT_FALSE(fs::exists(dir.path() / "packed.vfs"));
        for (const auto &item : fs::directory_iterator(dir.path()))
            EXPECT_EQ(item.path().filename().string().find("pack"), std::string::npos) << item.path();
    }
}

}  // namespace
}  // namespace brimvale

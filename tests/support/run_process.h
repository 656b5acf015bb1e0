// Runs a program and collects what it printed and how it ended.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "temp_dir.h"

namespace brimvale::testing {

// How long a program run by a test may take before it is killed: a hang fails the test instead
// of holding the suite.
inline constexpr unsigned kProcessSeconds = 60;

// Replaces this process by `program` with `args`; returns only when that fails, by exiting. The
// program is killed by SIGALRM after kProcessSeconds.
[[noreturn]] inline void Exec(const std::string &program, const std::vector<std::string> &args)
{
    ::alarm(kProcessSeconds);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

struct ProcessResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline ProcessResult RunProcess(const std::string &program, const std::vector<std::string> &args,
                                const std::string &workingFolder = std::string())
{
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        Exec(program, args);
    }
    ProcessResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// Runs a program whose standard error is a terminal, as a user's would be; what it printed there
// comes back in `err`, standard output in `out`.
inline ProcessResult RunOnTerminal(const std::string &program, const std::vector<std::string> &args)
{
    TempDir capture;
    const std::string outPath = capture / "out";
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        Exec(program, args);
    }
    ProcessResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the program has closed the terminal (EIO on Linux)
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    return result;
}

}  // namespace brimvale::testing

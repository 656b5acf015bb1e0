// What the Windows tests share: the system's own text for an error code, and running a program
// with its output caught in files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace brimvale::testing {

// FormatMessageA's text for `code` with the trailing blanks, line ends and full stops cut off:
// what every "Cannot open file" and "Cannot create file" message ends with. Wine's texts differ
// from Windows', so tests ask the system rather than spell them out.
inline std::string SystemText(DWORD code)
{
    char buffer[1024] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                    buffer, sizeof buffer, nullptr);
    while (length > 0 && (static_cast<unsigned char>(buffer[length - 1]) <= ' ' || buffer[length - 1] == '.'))
        --length;
    return std::string(buffer, length);
}

struct ProgramResult {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Runs `commandLine` (the program first, quoted as needed) in `folder` (empty: this one), with
// standard input empty and standard output and error caught.
inline ProgramResult RunProgram(const std::string &commandLine, const std::string &folder = std::string())
{
    TempDir capture;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::string &path, DWORD access, DWORD disposition) {
        return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = open(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = open(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    ProgramResult result;
    if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &result.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        result.status = 0xFFFFFFFFu;
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    ::CloseHandle(in);
    result.out = ReadFile(capture / "out");
    result.err = ReadFile(capture / "err");
    return result;
}

}  // namespace brimvale::testing

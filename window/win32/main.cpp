// The window program: its arguments, start-up, then the message loop until the program is asked
// to end.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "general_error_handler.h"
#include "main_steps.h"
#include "message_loop.h"
#include "platform.h"
#include "program_windows.h"
#include "start_arguments.h"

namespace {

// The arguments as the C run-time splits the command line, in the system's code page: Explorer
// quotes the path of an archive opened with the program or dropped on it.
std::vector<std::string> Arguments()
{
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc && __argv != nullptr; ++i)
        arguments.emplace_back(__argv[i]);
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    using brimvale::StartArguments;
    const StartArguments arguments = brimvale::ReadStartArguments(Arguments());
    // A program with windows has no console to write to: the help and a usage error come in a box.
    if (arguments.kind == StartArguments::Kind::Help) {
        ::MessageBoxA(nullptr, arguments.text.c_str(), brimvale::kApplicationTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (arguments.kind == StartArguments::Kind::UsageError) {
        ::MessageBoxA(nullptr, arguments.text.c_str(), brimvale::kApplicationTitle, MB_OK | MB_ICONSTOP);
        return 2;
    }

    brimvale::win32::RunGuarded([instance, &arguments] {
        brimvale::win32::InitCommonControls();
        brimvale::win32::ProgramWindows windows(instance, brimvale::platform::ExecutableFolder());
        windows.showMain();
        if (arguments.kind == StartArguments::Kind::Archive)
            windows.main().openArchiveLater(arguments.archive);
        brimvale::win32::RunMessageLoop();
    });
    return 0;
}

// The window program: start-up, then the message loop until the program is asked to end.
#include <windows.h>

#include "general_error_handler.h"
#include "message_loop.h"
#include "platform.h"
#include "program_windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The program takes no command line.
    brimvale::win32::RunGuarded([instance] {
        brimvale::win32::InitCommonControls();
        brimvale::win32::ProgramWindows windows(instance, brimvale::platform::ExecutableFolder());
        windows.showMain();
        brimvale::win32::RunMessageLoop();
    });
    return 0;
}

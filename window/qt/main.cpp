// The window program: start-up, then the message loop until the program is asked to end.
#include "application.h"
#include "platform.h"
#include "program_windows.h"

int main(int argc, char **argv)
{
    // The program takes no command line: the toolkit sees none either.
    int noArguments = argc > 0 ? 1 : 0;
    brimvale::gui::Application application(noArguments, argv);

    brimvale::gui::ProgramWindows windows(brimvale::platform::ExecutableFolder());
    windows.showMain();
    application.exec();
    return 0;
}

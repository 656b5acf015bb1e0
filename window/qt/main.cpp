// The window program: its arguments, start-up, then the message loop until the program is asked
// to end.
#include <cstdio>
#include <string>
#include <vector>

#include "application.h"
#include "platform.h"
#include "program_windows.h"
#include "start_arguments.h"

int main(int argc, char **argv)
{
    // A file too large for the limit the program was started with fails as a full disk does.
    brimvale::platform::FailWritesBeyondSizeLimit();
    using brimvale::StartArguments;
    // Read before the toolkit starts, so that the help and a usage error need no display.
    const StartArguments arguments =
        brimvale::ReadStartArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (arguments.kind == StartArguments::Kind::Help) {
        std::fputs(arguments.text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arguments.kind == StartArguments::Kind::UsageError) {
        std::fputs(arguments.text.c_str(), stderr);
        return 2;
    }

    // The toolkit sees no arguments: its own options would change the caption, the icon and the
    // place of the window, which are the program's.
    int noArguments = argc > 0 ? 1 : 0;
    brimvale::gui::Application application(noArguments, argv);

    brimvale::gui::ProgramWindows windows(brimvale::platform::ExecutableFolder());
    windows.showMain();
    if (arguments.kind == StartArguments::Kind::Archive)
        windows.main().openArchiveLater(arguments.archive);
    application.exec();
    return 0;
}

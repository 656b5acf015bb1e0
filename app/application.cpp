#include "application.h"

#include <QIcon>

#include "forms/main_steps.h"
#include "general_error_handler.h"

namespace brimvale::gui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title goes into the application name and not the display name: the toolkit appends
    // a display name to every window caption on some systems, and the captions are the
    // program's own texts.
    setApplicationName(QString::fromLocal8Bit(kApplicationTitle));
    setDesktopFileName(QStringLiteral("brimvale-vfs-unpacker"));
    setWindowIcon(QIcon(QStringLiteral(":/brimvale/brimvale.xpm")));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace brimvale::gui

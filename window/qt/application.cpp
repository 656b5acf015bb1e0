#include "application.h"

#include <QIcon>
#include <QSettings>

#include "main_steps.h"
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

    // The program keeps no settings, and nothing carries over from one start to the next. Qt's
    // file dialog, though, reads its history, last folder and view from the user's settings
    // (QSettings, native format, user scope, "QtProject") when it is made, writes them back when
    // it is destroyed, and has no option against either. With that location at /dev/null, which
    // is no folder and can never become one, every such read finds nothing and every write fails
    // quietly, whoever runs the program. A dialog kept alive to the end of the process would be
    // spared the write only, and would keep its folder-watching thread past the application
    // object. On Windows the native format is the registry, which no path reaches.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace brimvale::gui

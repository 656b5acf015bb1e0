// The application object: its title, and the general error handler for anything that leaves an
// event handler.
#pragma once

#include <QApplication>

namespace brimvale::gui {

class Application : public QApplication {
    Q_OBJECT
public:
    // Sets the application title, the icon of every window and the desktop entry's name, and
    // keeps the toolkit from reading or writing settings of the user's.
    Application(int &argc, char **argv);

    // Delivers the event; a failure that leaves its handler is shown by the general error
    // handler, and the message loop goes on with the next event.
    bool notify(QObject *receiver, QEvent *event) override;
};

}  // namespace brimvale::gui

#include "program_windows.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace brimvale::gui {

ProgramWindows::ProgramWindows(const std::string &programFolder) : m_main(programFolder), m_about(&m_main)
{
    m_main.setAboutWindow(&m_about);
}

void ProgramWindows::showMain()
{
    m_main.layout()->activate();  // the fixed size is known before the window is placed
    if (const QScreen *screen = m_main.screen() ? m_main.screen() : QGuiApplication::primaryScreen()) {
        // The frame is not known before the window is shown; the client area is centred.
        QRect place(QPoint(), m_main.size());
        place.moveCenter(screen->availableGeometry().center());
        m_main.setGeometry(place);
    }
    m_main.show();
}

}  // namespace brimvale::gui

#include "general_error_handler.h"

#include <new>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "modal_seam.h"
#include "shown_text.h"
#include "failure.h"
#include "platform.h"

namespace brimvale::gui {

void ShowFailure(const std::string &text)
{
    // A box shown while a button or a scroll bar holds the mouse would leave it held.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget *grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();

    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    ShownText(WithClosingStop(text)), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    ModalSeam::exec(box);
}

void ShowFailure(const std::exception &failure)
{
    // The library names the exception ("std::bad_alloc"); the user is told in the system's words,
    // as the command line tells it.
    if (dynamic_cast<const std::bad_alloc *>(&failure))
        ShowFailure(platform::OutOfMemoryText());
    else
        ShowFailure(std::string(failure.what()));
}

}  // namespace brimvale::gui

#include "general_error_handler.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "forms/modal_seam.h"
#include "platform/failure.h"

namespace brimvale::gui {

void ShowFailure(const std::string &text)
{
    // A box shown while a button or a scroll bar holds the mouse would leave it held.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget *grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();

    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QString::fromLocal8Bit(WithClosingStop(text)), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    ModalSeam::exec(box);
}

void ShowFailure(const std::exception &failure)
{
    ShowFailure(std::string(failure.what()));
}

}  // namespace brimvale::gui

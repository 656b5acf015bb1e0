/*
 * A hook that has been set answers in place of the dialog's own blocking exec(), and because each
 * sits in a function-local static it stays in force for the whole process until it is replaced or
 * set empty.
 */
#include "modal_seam.h"

#include <utility>

#include <QDialog>
#include <QFileDialog>
#include <QStringList>

namespace brimvale::gui {

namespace {

ModalSeam::DialogHook &DialogHookSlot()
{
    static ModalSeam::DialogHook hook;
    return hook;
}

ModalSeam::FileDialogHook &FileDialogHookSlot()
{
    static ModalSeam::FileDialogHook hook;
    return hook;
}

}  // namespace

int ModalSeam::exec(QDialog &dialog)
{
    if (const DialogHook &hook = DialogHookSlot())
        return hook(dialog);
    return dialog.exec();
}

std::optional<QString> ModalSeam::chooseFile(QFileDialog &dialog)
{
    if (const FileDialogHook &hook = FileDialogHookSlot())
        return hook(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // first() needs a non-empty list, so an accepted dialog without a file counts as cancelled.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

void ModalSeam::setDialogHook(DialogHook hook)
{
    DialogHookSlot() = std::move(hook);
}

void ModalSeam::setFileDialogHook(FileDialogHook hook)
{
    FileDialogHookSlot() = std::move(hook);
}

}  // namespace brimvale::gui

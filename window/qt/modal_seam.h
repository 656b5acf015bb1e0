// Every modal window of the program is shown through here. Tests put a hook in place to see each
// box, dialog and window as it would come up and to answer it, so that nothing waits for a user.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QDialog;
class QFileDialog;

namespace brimvale::gui {

class ModalSeam {
public:
    // Gets the dialog, set up and about to be shown modally, instead of the user; returns the
    // dialog's result.
    using DialogHook = std::function<int(QDialog &dialog)>;
    // Gets the open dialog, set up, instead of the user; returns the chosen path or nothing.
    using FileDialogHook = std::function<std::optional<QString>(QFileDialog &dialog)>;

    // Shows the dialog modally and returns its result (or lets the hook answer).
    static int exec(QDialog &dialog);
    // Runs the open dialog: the chosen path, or nothing when it is cancelled.
    static std::optional<QString> chooseFile(QFileDialog &dialog);

    static void setDialogHook(DialogHook hook);
    static void setFileDialogHook(FileDialogHook hook);
};

}  // namespace brimvale::gui

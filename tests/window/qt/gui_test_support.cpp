/*
 * Answers modal windows and reads the window's controls for the tests. Building ModalAnswers
 * registers two hooks with ModalSeam that capture the object itself, and its destructor clears
 * them, so it must exist before a window can raise a dialog and outlast the windows. Message boxes
 * are split from other dialogs by type inside a single hook. The remaining functions prepare the
 * program's folder, turn paths into the toolkit's form, and look up controls by object name.
 */
#include "gui_test_support.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTableView>

#include "modal_seam.h"

namespace brimvale::gui::testing {

namespace fs = std::filesystem;

ModalAnswers::ModalAnswers()
{
    ModalSeam::setFileDialogHook([this](QFileDialog &dialog) {
        // Counted before the callback runs, so the callback already sees its own dialog in the
        // count.
        ++fileDialogs;
        if (onFileDialog)
            onFileDialog(dialog);
        return chosenFile;
    });
    ModalSeam::setDialogHook([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            // The values are copied out, so a test can still compare them once the box is gone;
            // only the parent stays a pointer.
            const ShownBox shown{box->windowTitle(), box->text(),        box->icon(),
                                 box->standardButtons(), box->windowModality(), box->textFormat(),
                                 box->parentWidget()};
            boxes.append(shown);
            if (onBox)
                onBox(shown);
            return static_cast<int>(QMessageBox::Ok);
        }
        ++dialogs;
        if (onDialog)
            onDialog(dialog);
        // Nothing here shows the dialog: a test that needs it on screen calls show() in
        // `onDialog`.
        return static_cast<int>(QDialog::Rejected);
    });
}

ModalAnswers::~ModalAnswers()
{
    ModalSeam::setFileDialogHook(nullptr);
    ModalSeam::setDialogHook(nullptr);
}

void ProgramFolder::writeNames(const std::string &names)
{
    fs::create_directories(m_dir.path() / "Projects");
    brimvale::testing::WriteFile(m_dir.path() / "Projects" / "FileNames.list", names);
}

QString ProgramFolder::archive(const brimvale::testing::VfsWriter &writer, const std::string &name) const
{
    const fs::path path = m_dir.path() / name;
    writer.writeTo(path.string());
    return AsDialogGives(path);
}

QString AsDialogGives(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

bool IsOpenHere(const fs::path &path)
{
    // Links under /proc/self/fd hold resolved paths, so the wanted path is resolved too.
    // canonical() throws if the file does not exist.
    const fs::path wanted = fs::canonical(path);
    for (const fs::directory_entry &fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error) == wanted && !error)
            return true;
    }
    return false;
}

QStringList ReportRows(QWidget *mainWindow)
{
    const QAbstractItemModel *model = mainWindow->findChild<QTableView *>(QStringLiteral("pReport"))->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

QLabel *Panel(QWidget *mainWindow, int index)
{
    return mainWindow->findChild<QLabel *>(QStringLiteral("pBarPanel%1").arg(index));
}

}  // namespace brimvale::gui::testing

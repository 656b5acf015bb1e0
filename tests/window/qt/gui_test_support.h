// What the tests of the real windows share: answers for every modal window, a program folder
// with its names list, and looks at the windows' controls.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QList>
#include <QMessageBox>
#include <QString>

#include "support/temp_dir.h"
#include "support/vfs_writer.h"

class QDialog;
class QFileDialog;
class QLabel;

namespace brimvale::gui::testing {

// A message box as it came up.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat textFormat = Qt::AutoText;
    QWidget *parent = nullptr;
};

// While it lives, every modal window of the program is answered here instead of waiting for a
// user: message boxes are noted and closed with OK, the open dialog returns `chosenFile`, and
// other dialogs (the About window) go to `onDialog`.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    std::optional<QString> chosenFile;
    std::function<void(QFileDialog &)> onFileDialog;
    std::function<void(QDialog &)> onDialog;
    std::function<void(const ShownBox &)> onBox;

    QList<ShownBox> boxes;
    int fileDialogs = 0;
    int dialogs = 0;
};

// A folder that stands for the program's folder: the names list goes in Projects/, archives
// beside it.
class ProgramFolder {
public:
    ProgramFolder() = default;
    explicit ProgramFolder(const std::string &names) { writeNames(names); }

    void writeNames(const std::string &names);
    // The folder with its trailing separator, as the program gives it.
    std::string path() const { return m_dir.path().string() + "/"; }
    std::filesystem::path dir() const { return m_dir.path(); }
    // Writes the archive into the folder (`name` may lead through folders already made) and gives
    // its path as the open dialog would.
    QString archive(const brimvale::testing::VfsWriter &writer, const std::string &name = "data.vfs") const;

private:
    brimvale::testing::TempDir m_dir;
};

// The path as the open dialog gives it: decoded by the toolkit, U+FFFD for any byte that is not
// valid in its encoding.
QString AsDialogGives(const std::filesystem::path &path);

// True while this process holds the file open.
bool IsOpenHere(const std::filesystem::path &path);

// The texts of the report's rows, one "name | offset | size" per row.
QStringList ReportRows(QWidget *mainWindow);

QLabel *Panel(QWidget *mainWindow, int index);

}  // namespace brimvale::gui::testing

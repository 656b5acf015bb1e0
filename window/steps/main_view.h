// What the window program's steps need of the main window, and nothing more. The steps are
// written against this, without the toolkit; the main window implements it, and a recording
// stand-in implements it in the tests of the steps.
#pragma once

#include <optional>
#include <string>

namespace brimvale {

// The three panels of the status bar, left to right.
enum class StatusPanel {
    Records = 0,  // "Base Records: N"
    Entry = 1,    // the entry being unpacked
    Version = 2,  // the version text
};

enum class MessageIcon {
    Error,
    Information,
};

class MainView {
public:
    virtual ~MainView() = default;

    // All texts are 8-bit text in the system's encoding, shown as given. Nothing of them is lost
    // on the way: what the window cannot show as a character of its own appears in a form that
    // keeps its bytes (see DisplayText).
    virtual void setCaption(const std::string &text) = 0;
    virtual void setPanelText(StatusPanel panel, const std::string &text) = 0;

    // Removes every row of the report.
    virtual void clearReport() = 0;
    // Appends one row: the name (its first cell), then the offset and the size.
    virtual void addReportRow(const std::string &name, const std::string &offset, const std::string &size) = 0;

    // Runs the open dialog, starting in `initialFolder` with the last choice selected: the chosen
    // path, byte for byte as the system names it, or nothing when the user cancels.
    virtual std::optional<std::string> runOpenDialog(const std::string &initialFolder) = 0;

    // A message box owned by the main window, one OK button; returns when it is closed.
    virtual void showMessageBox(const std::string &text, const std::string &title, MessageIcon icon) = 0;

    virtual void setOpenEnabled(bool enabled) = 0;

    // One turn of the message loop: every waiting message is handled, then control comes back.
    virtual void processEvents() = 0;

    // Ends the program once control is back in the message loop.
    virtual void endProgram() = 0;
};

}  // namespace brimvale

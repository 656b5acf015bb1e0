// The steps of the main window: start-up (names list and index) and the unpack command, written
// once against MainView so that their order can be tested without a toolkit.
#pragma once

#include <string>

#include "main_view.h"
#include "hash_index.h"
#include "name_list.h"

namespace brimvale {

inline constexpr const char *kApplicationTitle = "Brimvale VFS Unpacker";
inline constexpr const char *kErrorTitle = "Error";
inline constexpr const char *kInformationTitle = "Information";

// The part of a path after its last separator: what the caption shows of a chosen archive.
std::string FileNameOf(const std::string &path);

// The hash field's text for what is typed: the hash as 8 upper-case hex digits, exactly as
// typed (nothing trimmed or folded), or nothing for an empty text.
std::string HashFieldText(const std::string &typed);

class MainSteps {
public:
    // `programFolder` ends with a separator; the names list and the open dialog start there.
    MainSteps(MainView &view, std::string programFolder);

    // The main window's creation handler: caption, version panel, names list, index (one turn
    // of the message loop per name), record count, one more turn. Throws Failure when the names
    // list cannot be read; what was done before stays, and the index stays empty.
    void formCreate();

    // File > Open: asks for an archive and unpacks it as openArchive does. Does nothing while a
    // run goes on, or when the dialog is cancelled.
    void open1Click();

    // Unpacks the archive at `path` (the system's bytes) as File > Open does once its dialog has
    // returned that path: progress in the caption, panel 1 and one report row per entry, each
    // row added before its entry is written, and one turn of the message loop after each entry.
    // Throws Failure when the run fails; the archive is closed then, and Open is enabled again
    // whatever the end. Does nothing while a run goes on. This is how an archive named at start
    // or dropped onto the window is opened.
    void openArchive(const std::string &path);

    // File > Exit and the main window's close box. When no run goes on the program ends now and
    // this gives true; during a run the end waits (false) until commandOver() follows the run.
    bool exit1Click();

    // Called by the window once a command has returned and any failure of it has been shown:
    // carries out an end asked for while the command ran.
    void commandOver();

    bool running() const { return m_running; }
    const NameList &names() const { return m_names; }
    const HashIndex &index() const { return m_index; }

private:
    MainView &m_view;
    std::string m_programFolder;
    NameList m_names;
    HashIndex m_index;
    bool m_running = false;
    bool m_endRequested = false;
    bool m_ending = false;
};

}  // namespace brimvale

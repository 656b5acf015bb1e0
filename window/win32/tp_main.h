// The main window: hash field, report list, status bar, open dialog and menu, made with the
// common controls, and the handlers that run the main window's steps.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "main_steps.h"
#include "main_view.h"
#include "progress_pause.h"
#include "window_layout.h"

namespace brimvale::win32 {

class TpAbout;

// Identifiers of the menu items and controls, as WM_COMMAND and WM_NOTIFY carry them. None is
// IDOK or IDCANCEL, which the dialog keyboard handling sends for Enter and Esc.
// The message that brings an archive of openArchiveLater to be unpacked.
inline constexpr UINT kOpenArchiveLater = WM_APP + 1;

enum MainIds : int {
    kOpen1 = 101,
    kExit1 = 102,
    kAbout1 = 103,
    kHashStringId = 201,
    kStrHashId = 202,
    kReportId = 203,
    kBarId = 204,
};

class TpMain : public MainView {
public:
    static constexpr const char *kClassName = "TpMain";

    // Makes the window, hidden, with every component, then runs the creation handler FormCreate,
    // which loads the names list from `programFolder` (with its trailing separator). A failure
    // there is shown by the general error handler and the window is made all the same.
    TpMain(HINSTANCE instance, std::string programFolder);
    ~TpMain() override;
    TpMain(const TpMain &) = delete;
    TpMain &operator=(const TpMain &) = delete;

    HWND handle() const { return m_window; }
    // The About window that Help > About shows.
    void setAboutWindow(TpAbout *about) { m_about = about; }
    const MainSteps &steps() const { return m_steps; }

    // Shows the window for the first time, centred on the desktop's work area.
    void showCentred();

    // Unpacks the archive at `path` as File > Open does with the path its dialog returns, once
    // control is back in the message loop: for an archive named at start, after start-up and
    // once the window is shown. Nothing starts while a run goes on.
    void openArchiveLater(const std::string &path);

    // During a run, how often at most its progress (caption, status panels, new rows) reaches
    // the screen; 0 shows every change at once, and ProgressPause::kDefaultInterval is the
    // window's own. Where drawing is slow (a virtual display, a remote desktop), progress is
    // shown less often still, so that drawing it takes at most a tenth of the run. Whatever the
    // interval, the window is up to date before any box or window comes up and when the run ends.
    void setProgressInterval(unsigned milliseconds) { m_progress.setInterval(milliseconds); }

    // MainView
    void setCaption(const std::string &text) override;
    void setPanelText(StatusPanel panel, const std::string &text) override;
    void clearReport() override;
    void addReportRow(const std::string &name, const std::string &offset, const std::string &size) override;
    std::optional<std::string> runOpenDialog(const std::string &initialFolder) override;
    void showMessageBox(const std::string &text, const std::string &title, MessageIcon icon) override;
    void setOpenEnabled(bool enabled) override;
    void processEvents() override;
    void endProgram() override;

    static void RegisterWindowClass(HINSTANCE instance);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT notify(const NMHDR &header);
    // The row from `start` on (around to the first when LVFI_WRAP is among `flags`) whose name is
    // `text` or, with LVFI_PARTIAL, starts with it, in any case; -1 when there is none.
    int findRow(const char *text, UINT flags, int start) const;
    void createComponents();

    void Open1Click();
    bool openEnabled() const;
    void openArchive(const std::string &path);
    // A file dropped anywhere on the window is unpacked as File > Open would: one file, at a time
    // when Open could be chosen (no run going on, no modal window up); anything else is refused
    // with the system's beep. While a run goes on the window takes no drops at all, so that the
    // pointer shows it.
    void dropFiles(HDROP dropped);
    void Exit1Click();
    void About1Click();
    void pHashStringChange();
    // Brings the caption, the panels and the report up to date with what the steps set.
    void showProgress();

    struct Row {
        std::string name;  // as shown (see ShownText); an edit in place changes it
        std::string offset;
        std::string size;
    };

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    HWND pBar = nullptr;
    HWND pHashString = nullptr;
    HWND pStrHash = nullptr;
    HWND pReport = nullptr;
    HMENU pMenu = nullptr;
    HMENU File1 = nullptr;
    HMENU Help1 = nullptr;
    HWND m_focus = nullptr;  // the control that gets the focus when the window is activated

    TpAbout *m_about = nullptr;
    MainSteps m_steps;
    std::string m_lastChosenFile;
    // Archives to unpack when the message loop comes to their message, first asked first.
    std::deque<std::string> m_archivesLater;

    // What the steps set, ahead of the screen while a run holds its progress back.
    std::vector<Row> m_rows;
    std::size_t m_rowsShown = 0;
    std::string m_caption;
    std::string m_panelTexts[kStatusPanelCount];
    std::string m_shownCaption;
    std::string m_shownPanels[kStatusPanelCount];
    ProgressPause m_progress;
    // When a turn of the message loop last looked at the queue during the run, if one has.
    std::optional<std::chrono::steady_clock::time_point> m_turnTakenAt;
    static constexpr std::chrono::milliseconds kTurnPause{10};
};

}  // namespace brimvale::win32

// The main window: hash field, report list, status bar, open dialog and menu, and the handlers
// that run the main window's steps.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include <QMainWindow>

#include "main_steps.h"
#include "main_view.h"
#include "progress_pause.h"
#include "window_layout.h"

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTableView;

namespace brimvale::gui {

class ReportModel;
class TpAbout;

class TpMain : public QMainWindow, public MainView {
    Q_OBJECT
public:
    // Builds every component, then runs the creation handler FormCreate, which loads the names
    // list from `programFolder` (with its trailing separator). A failure there is shown by the
    // general error handler and the window is built all the same.
    explicit TpMain(std::string programFolder, QWidget *parent = nullptr);
    ~TpMain() override;

    // The About window that Help > About shows.
    void setAboutWindow(TpAbout *about) { m_about = about; }

    const MainSteps &steps() const { return m_steps; }

    // Unpacks the archive at `path` (the system's bytes) as File > Open does with the path its
    // dialog returns, once control is back in the message loop: for an archive named at start,
    // after start-up and once the window is shown. Nothing starts while a run goes on.
    void openArchiveLater(const std::string &path);

    // During a run, how often at most its progress (caption, status panels, new rows) reaches
    // the screen; 0 (or less) shows every change at once, and ProgressPause::kDefaultInterval
    // is the window's own. Whatever the interval, the window is up to date before any box or
    // window comes up and when the run ends.
    void setProgressInterval(int milliseconds)
    {
        m_progress.setInterval(static_cast<unsigned>(std::max(0, milliseconds)));
    }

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

signals:
    // The program is about to end: the message loop stops once control is back in it.
    void endingProgram();

protected:
    // The close box asks for the end as File > Exit does: during a run the window stays until
    // the run is over.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A file dropped anywhere on the window is unpacked as File > Open would: one local file, at
    // a time when Open could be chosen (no run going on, no modal window up). Anything else is
    // refused as the drag enters, so that the pointer shows it.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void Open1Click();
    void Exit1Click();
    void About1Click();
    void pHashStringChange(const QString &text);

private:
    void createComponents();
    QFileDialog &openDialog();
    void placeStatusPanels();
    void openArchive(const std::string &path);
    // The archive a drag would open now, if it would open one.
    std::optional<std::string> droppedArchive(const QMimeData *dropped) const;
    // Brings the caption, the panels and the report up to date with what the steps set.
    void showProgress();

    QFileDialog *OD = nullptr;
    QStatusBar *pBar = nullptr;
    QLabel *m_panels[kStatusPanelCount] = {};
    QLineEdit *pHashString = nullptr;
    QLineEdit *pStrHash = nullptr;
    QTableView *pReport = nullptr;
    ReportModel *m_reportRows = nullptr;
    QMenuBar *pMenu = nullptr;
    QMenu *File1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *About1 = nullptr;

    TpAbout *m_about = nullptr;
    MainSteps m_steps;
    std::string m_lastChosenFile;  // the system's bytes

    // What the steps set, ahead of the screen while a run holds its progress back.
    std::string m_caption;
    std::string m_panelTexts[kStatusPanelCount];
    ProgressPause m_progress;
};

}  // namespace brimvale::gui

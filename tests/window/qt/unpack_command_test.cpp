// File > Open on the real window: captions, rows, panel 1, boxes and files, failures, and the
// commands a user can choose while a run goes on.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>

#include "program_windows.h"
#include "gui_test_classes.h"
#include "gui_test_support.h"
#include "name_hash.h"
#include "progress_pause.h"
#include "support/sandbox.h"

namespace brimvale::gui::testing {

namespace fs = std::filesystem;
using brimvale::testing::ReadFile;
using brimvale::testing::VfsWriter;

namespace {

// Drives the unpacker's main window through its own menu actions and checks what the user would
// see and what lands on disk. Each test function or data row gets a fresh folder, scripted dialog
// answers and windows from init. A test writes an archive, puts its path in m_answers->chosenFile
// and triggers Open1; trigger() returns only when the run has ended, so the checks follow
// directly. What must be seen in mid-run is gathered by callbacks on m_answers or by a call queued
// for the run's message loop. The names here let entries show as names instead of hashes.
const std::string kNames = "readme.txt\ntextures/a.dds\nsounds/wind.wav\n";

// Notes the caption each time the window's title changes, as the system shows it.
class CaptionLog : public QObject {
public:
    // The filter sits on the window itself, so the title changes of other widgets never reach this
    // log. The native window must exist before the first change, because eventFilter reads the
    // title from windowHandle(); init has already shown the window by then.
    explicit CaptionLog(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    QStringList captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends this event after it has handed the new title to the native window, so the
        // handle read here already gives the new text. It can differ from windowTitle(), which
        // keeps the raw string with any placeholder in it.
        if (watched == m_window && event->type() == QEvent::WindowTitleChange)
            captions << m_window->windowHandle()->title();
        // False lets the event go on to the window, so logging leaves its behaviour as it was.
        return false;
    }

private:
    QWidget *m_window;
};

// Finds a menu action by object name, not by its visible text. Callers use the result without a
// null check, so each name passed must match an action below the main window.
QAction *Action(TpMain &main, const char *name)
{
    return main.findChild<QAction *>(QString::fromLatin1(name));
}

// Runs `what` at the first turn of the message loop of the run about to start.
void AtFirstTurn(QObject *context, std::function<void()> what)
{
    // A queued call is only posted here and runs when an event loop next handles events for
    // `context`. The tests post it from onFileDialog, before the run begins. Lambdas that capture
    // locals by reference stay valid because Open1's trigger() does not return until the run is
    // over.
    QMetaObject::invokeMethod(context, std::move(what), Qt::QueuedConnection);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, and init and cleanup go around each row, not just each function, so rows share no
// files or windows.
class UnpackCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The order matters: the windows are built from the folder's path, so the folder comes
        // first, and the scripted answers are in place before a window can open a dialog.
        m_folder = std::make_unique<ProgramFolder>(kNames);
        m_answers = std::make_unique<ModalAnswers>();
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        // Keyboard tests need an active window: QApplication::focusWidget() gives null while no
        // window of the program is active. A failure here stops the test before its body runs.
        QVERIFY(QTest::qWaitForWindowActive(&m_windows->main()));
    }

    void cleanup()
    {
        // Taken down in the reverse order of init, so the windows go while the answers and the
        // folder they were used with still exist.
        m_windows.reset();
        m_answers.reset();
        m_folder.reset();
    }

    void fullRun_data()
    {
        QTest::addColumn<int>("progressInterval");
        QTest::newRow("every change shown") << 0;
        // The cast makes the cell an int, the type the column declares and QFETCH asks for; Qt
        // Test checks that the types match exactly.
        QTest::newRow("progress shown every so often") << static_cast<int>(ProgressPause::kDefaultInterval);
    }

    // Progress in the caption, one row per entry, panel 1 clear at the end, the files on disk,
    // and the success box owned by the main window.
    void fullRun()
    {
        QFETCH(int, progressInterval);
        TpMain &main = m_windows->main();
        main.setProgressInterval(progressInterval);
        VfsWriter writer;
        // The third entry is added by a bare hash that stands for none of the names in kNames, so
        // it has to come out as __Unknown/ followed by the eight hex digits.
        writer.add("readme.txt", "hello").add("textures/a.dds", "DDS").add(0x0F11350Du, "?");
        m_answers->chosenFile = m_folder->archive(writer);
        CaptionLog log(&main);
        QString captionAtBox;
        // Takes the caption while the success box is up, to show that the last count is already on
        // screen by then and not only after the box is closed.
        m_answers->onBox = [&](const ShownBox &) { captionAtBox = main.windowHandle()->title(); };

        Action(main, "Open1")->trigger();

        const QStringList captions = {"Brimvale VFS Unpacker - [data.vfs]", "Brimvale VFS Unpacker - [data.vfs] [1/3]",
                                      "Brimvale VFS Unpacker - [data.vfs] [2/3]",
                                      "Brimvale VFS Unpacker - [data.vfs] [3/3]"};
        if (progressInterval == 0) {
            // With interval 0 nothing may be left out: the bare archive name comes first, then one
            // caption for each of the three entries, and no further title change.
            QCOMPARE(log.captions, captions);
        } else {
            // Some may be skipped on screen, but those shown come in order and the last one stays.
            int next = 0;
            // Walks both lists with one index that only moves forward. A log of [data.vfs] and
            // [3/3] takes `next` from 0 to 3 and passes; [1/3] after [2/3] pushes it to 4, the
            // size of the list, and fails. A caption repeated in a row is accepted, since a match
            // does not advance the index.
            for (const QString &caption : log.captions) {
                while (next < captions.size() && captions[next] != caption)
                    ++next;
                QVERIFY2(next < captions.size(), qPrintable("out of order: " + caption));
            }
        }
        QCOMPARE(captionAtBox, captions.last());
        QCOMPARE(main.windowHandle()->title(), captions.last());
        // The columns are name, offset in hex and size in decimal. The offsets follow from the
        // layout: 8 bytes of header and three records of 12 make 44, or 2C; five bytes of "hello"
        // lead to 31 and three of "DDS" to 34.
        QCOMPARE(ReportRows(&main), QStringList({"readme.txt | 0000002C | 5", "textures/a.dds | 00000031 | 3",
                                                 "__Unknown/0F11350D | 00000034 | 1"}));
        QCOMPARE(Panel(&main, 1)->text(), QString());
        QCOMPARE(m_answers->boxes.size(), 1);
        const ShownBox &box = m_answers->boxes.first();
        QCOMPARE(box.title, QStringLiteral("Information"));
        QCOMPARE(box.text, QStringLiteral("VFS Archive Successfully Unpacked."));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parent, &main);
        // Window modality together with the parent ties the box to the main window alone, rather
        // than blocking every window of the program.
        QCOMPARE(box.modality, Qt::WindowModal);
        // The output folder lies beside the archive and takes its name without the extension, so
        // data.vfs unpacks into data.
        const fs::path root = m_folder->dir() / "data";
        QCOMPARE(ReadFile(root / "readme.txt"), std::string("hello"));
        QCOMPARE(ReadFile(root / "textures" / "a.dds"), std::string("DDS"));
        QCOMPARE(ReadFile(root / "__Unknown" / "0F11350D"), std::string("?"));
        QVERIFY(Action(main, "Open1")->isEnabled());
    }

    void refusedArchive()
    {
        TpMain &main = m_windows->main();
        // The value given to the writer makes the program turn the archive down, though its one
        // entry is ordinary.
        m_answers->chosenFile = m_folder->archive(VfsWriter(0x350D0F11u).add("readme.txt", "x"));
        bool closedAtBox = false;
        // Asked while the box is up, so the archive has to be closed before the user is told, not
        // merely by the end of the command.
        m_answers->onBox = [&](const ShownBox &) { closedAtBox = !IsOpenHere(m_answers->chosenFile->toStdString()); };
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        const ShownBox &box = m_answers->boxes.first();
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.text, QStringLiteral("Invalid VFS archive!"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parent, &main);
        QVERIFY(closedAtBox);
        // A refused archive leaves the bare program name in the caption. A path that cannot be
        // opened at all keeps its file name there, as archiveThatCannotBeOpened checks.
        QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker"));
        QCOMPARE(ReportRows(&main), QStringList());
        QCOMPARE(Panel(&main, 1)->text(), QString());
    }

    void archiveThatCannotBeOpened()
    {
        TpMain &main = m_windows->main();
        // Nothing creates this file; only the folder exists, so the open fails with the system's
        // "No such file or directory".
        const QString missing = QString::fromStdString((m_folder->dir() / "missing.vfs").string());
        m_answers->chosenFile = missing;
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        const ShownBox &box = m_answers->boxes.first();
        QCOMPARE(box.text, "Cannot open file \"" + missing + "\". No such file or directory.");
        // The box carries the program's name as its title, not the "Error" of a refused archive:
        // the two failures are reported by different routes.
        QCOMPARE(box.title, QStringLiteral("Brimvale VFS Unpacker"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker - [missing.vfs]"));
        QCOMPARE(ReportRows(&main), QStringList());
        QVERIFY(Action(main, "Open1")->isEnabled());
    }

    // Rows up to the failing entry, its name and caption kept, the failure shown through the
    // general error handler, no success box, the archive closed, and Open usable again.
    void failureInTheMiddle()
    {
        TpMain &main = m_windows->main();
        VfsWriter writer;
        // The middle record claims 40 bytes at offset 1000, far past the end of an archive of a
        // few dozen bytes. Its row can still be listed, because name, offset and size come from
        // the table; only reading the data fails.
        writer.add("readme.txt", "ok").addRecord(HashName("textures/a.dds"), 40, 1000).add("sounds/wind.wav", "never");
        const QString path = m_folder->archive(writer);
        m_answers->chosenFile = path;
        bool closedAtBox = false;
        QStringList rowsAtBox;
        // Both values are taken while the box is up. The rows are compared again after the run, so
        // a list that is filled late or cleared afterwards would show.
        m_answers->onBox = [&](const ShownBox &) {
            closedAtBox = !IsOpenHere(path.toStdString());
            rowsAtBox = ReportRows(&main);
        };
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(m_answers->boxes.first().text, QStringLiteral("Stream read error."));
        QCOMPARE(m_answers->boxes.first().title, QStringLiteral("Brimvale VFS Unpacker"));
        QVERIFY(closedAtBox);
        const QStringList rows = {"readme.txt | 0000002C | 2", "textures/a.dds | 000003E8 | 40"};
        // Offset 1000 shows as 3E8, while the size of 40 stays decimal. There is no third row, as
        // the run stops at the failing entry.
        QCOMPARE(rowsAtBox, rows);
        QCOMPARE(ReportRows(&main), rows);
        QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker - [data.vfs] [2/3]"));
        QCOMPARE(Panel(&main, 1)->text(), QStringLiteral("textures/a.dds"));
        // The entry after the failure is sound, so its missing file shows that the run stopped and
        // did not skip ahead.
        QVERIFY(!fs::exists(m_folder->dir() / "data" / "sounds" / "wind.wav"));
        QVERIFY(Action(main, "Open1")->isEnabled());

        // The same archive, mended, can be opened again at once.
        m_folder->archive(VfsWriter().add("readme.txt", "again"));
        Action(main, "Open1")->trigger();
        // The boxes of both runs pile up in one list, so the newest is last(); first() would still
        // be the read error.
        QCOMPARE(m_answers->boxes.last().text, QStringLiteral("VFS Archive Successfully Unpacked."));
        // One row alone shows that the new run cleared the earlier two. With a single record the
        // data starts at 8 + 12 = 20, which is 14 in hex.
        QCOMPARE(ReportRows(&main), QStringList({"readme.txt | 00000014 | 5"}));
    }

    void cancelKeepsTheLastRun()
    {
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "x"));
        Action(main, "Open1")->trigger();
        const QString caption = main.windowTitle();
        // An empty optional stands for a cancelled dialog. The dialog count below proves that the
        // dialog did come up the second time, and the box count that no run followed.
        m_answers->chosenFile.reset();
        Action(main, "Open1")->trigger();
        QCOMPARE(m_answers->fileDialogs, 2);
        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(main.windowTitle(), caption);
        QCOMPARE(ReportRows(&main), QStringList({"readme.txt | 00000014 | 1"}));
    }

    // A run long enough to be handed to the list in several parts still lists every entry once,
    // in table order.
    void longRunListsEveryEntryInOrder()
    {
        TpMain &main = m_windows->main();
        VfsWriter writer;
        constexpr int kEntries = 3000;
        // Each record holds its index as both hash and offset, with size 0, so every row can be
        // worked out from its position and no entry needs data in the archive.
        for (int i = 0; i < kEntries; ++i)
            writer.addRecord(static_cast<std::uint32_t>(i), 0, static_cast<std::uint32_t>(i));
        m_answers->chosenFile = m_folder->archive(writer);
        Action(main, "Open1")->trigger();

        const QStringList rows = ReportRows(&main);
        QCOMPARE(rows.size(), kEntries);
        // Samples seven rows, 0, 499 and so on up to 2994, spread over the list. Row 499 must read
        // __Unknown/000001F3 with offset 000001F3 and size 0. The exact row count above catches
        // entries that are lost or listed twice.
        for (int i = 0; i < kEntries; i += 499) {
            const QString hex = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
            QCOMPARE(rows[i], "__Unknown/" + hex + " | " + hex + " | 0");
        }
        QCOMPARE(m_answers->boxes.size(), 1);
    }

    void openIsDisabledDuringARun()
    {
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2"));
        // Starts empty so that the comparison below also fails if the queued call never ran; a
        // plain bool set to false would hide that.
        std::optional<bool> enabledDuringRun;
        m_answers->onFileDialog = [&](QFileDialog &) {
            AtFirstTurn(&main, [&] {
                enabledDuringRun = Action(main, "Open1")->isEnabled();
                // QAction::trigger() does nothing on a disabled action, so the dialog count must
                // stay at 1.
                Action(main, "Open1")->trigger();  // a second Open from the menu starts nothing
            });
        };
        Action(main, "Open1")->trigger();
        QCOMPARE(enabledDuringRun, std::optional<bool>(false));
        QCOMPARE(m_answers->fileDialogs, 1);
        QCOMPARE(ReportRows(&main).size(), 2);
        QVERIFY(Action(main, "Open1")->isEnabled());
    }

    // Help > About during a run opens the About window in the turn after an entry and the run
    // waits until it is closed.
    void aboutHoldsTheRun()
    {
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(
            VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2").add("sounds/wind.wav", "3"));
        m_answers->onFileDialog = [&](QFileDialog &) { AtFirstTurn(&main, [&] { Action(main, "About1")->trigger(); }); };
        QStringList seen;
        // Records three things as the dialog appears: which dialog it is, how many rows are listed
        // and how many boxes have been shown. "1" and "0" mean that one entry is done and the run
        // has not ended.
        m_answers->onDialog = [&](QDialog &dialog) {
            seen << dialog.objectName() << QString::number(ReportRows(&main).size())
                 << QString::number(m_answers->boxes.size());
        };
        Action(main, "Open1")->trigger();
        QCOMPARE(seen, QStringList({"pAbout", "1", "0"}));
        // All three rows and the one box come after About is closed, so the run resumed where it
        // had paused and was not dropped.
        QCOMPARE(ReportRows(&main).size(), 3);
        QCOMPARE(m_answers->boxes.size(), 1);
    }

    void endDuringARun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fails");
        QTest::newRow("File > Exit") << "exit" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("File > Exit, run fails") << "exit" << true;
    }

    // The run goes on to its end, its box included; then the program ends.
    void endDuringARun()
    {
        QFETCH(QString, how);
        QFETCH(bool, fails);
        TpMain &main = m_windows->main();
        VfsWriter writer;
        writer.add("readme.txt", "1").add("textures/a.dds", "2");
        if (fails)
            writer.addRecord(HashName("sounds/wind.wav"), 5, 1u << 20);
        m_answers->chosenFile = m_folder->archive(writer);
        QStringList order;
        // The signal writes into the same list as the boxes, so one comparison checks both that
        // the end comes once and that it comes after the run's box.
        connect(&main, &TpMain::endingProgram, this, [&] { order << "ending"; });
        m_answers->onBox = [&](const ShownBox &box) { order << box.text; };
        m_answers->onFileDialog = [&](QFileDialog &) {
            AtFirstTurn(&main, [&] {
                if (how == "exit")
                    Action(main, "Exit1")->trigger();
                else
                    order << (main.close() ? "closed at once" : "close waits");
            });
        };
        Action(main, "Open1")->trigger();
        QCOMPARE(ReportRows(&main).size(), fails ? 3 : 2);
        const QString box = fails ? "Stream read error." : "VFS Archive Successfully Unpacked.";
        if (how == "close")
            QCOMPARE(order, QStringList({"close waits", box, "ending"}));
        else
            QCOMPARE(order, QStringList({box, "ending"}));
        // File > Exit announces the end of the program without hiding the window first; after the
        // close box the window may already be gone.
        QVERIFY(main.isVisible() || how == "close");
    }

    // The list shows the entries in table order, whatever is clicked.
    void headerClickDoesNotSort()
    {
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(
            VfsWriter().add("textures/a.dds", "1").add("readme.txt", "2").add("sounds/wind.wav", "3"));
        Action(main, "Open1")->trigger();
        const QStringList before = ReportRows(&main);
        auto *report = main.findChild<QTableView *>(QStringLiteral("pReport"));
        QHeaderView *header = report->horizontalHeader();
        // Each click lands five pixels inside its section, using the viewport position the header
        // itself reports, so all three columns are tried whatever their widths.
        for (int column = 0; column < 3; ++column)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, 5));
        QCOMPARE(ReportRows(&main), before);
    }

    // The name cell can be edited in place; only the text shown changes.
    void nameCellIsEditable()
    {
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "x"));
        Action(main, "Open1")->trigger();
        auto *report = main.findChild<QTableView *>(QStringLiteral("pReport"));
        const QModelIndex name = report->model()->index(0, 0);
        QVERIFY(report->model()->flags(name) & Qt::ItemIsEditable);
        QVERIFY(!(report->model()->flags(report->model()->index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(!(report->model()->flags(report->model()->index(0, 2)) & Qt::ItemIsEditable));

        report->setFocus();
        report->setCurrentIndex(name);
        QTest::keyClick(report, Qt::Key_F2);
        // The view makes its editor a child widget and gives it the focus, so the focus widget is
        // the way to reach it. If F2 opened nothing, the focus would still be on the view and the
        // next check would fail.
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != report);
        // Selects the old name, so that the typed text replaces it instead of being added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("renamed"));
        QTest::keyClick(editor, Qt::Key_Return);  // the edit is committed at the next turn
        // Turns the event loop until the queued commit has arrived; a plain comparison would still
        // see the old name.
        QTRY_COMPARE(ReportRows(&main), QStringList({"renamed | 00000014 | 1"}));
        // The unpacked file keeps its name, so an edit in the list does not reach the disk.
        QVERIFY(fs::exists(m_folder->dir() / "data" / "readme.txt"));
    }

    void textsShownAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("archiveName");
        QTest::addColumn<QByteArray>("entryName");
        QTest::addColumn<QString>("shownArchive");
        QTest::addColumn<QString>("shownEntry");
        // Qt treats [*] in a widget's title as the place for its "modified" mark and drops it from
        // the title shown. An archive whose name contains it must still appear in full.
        QTest::newRow("caption placeholder") << QByteArray("a[*].vfs") << QByteArray("readme.txt") << "a[*].vfs"
                                             << "readme.txt";
        QTest::newRow("markup in a name") << QByteArray("data.vfs") << QByteArray("<b>bold</b>.txt") << "data.vfs"
                                          << "<b>bold</b>.txt";
        QTest::newRow("name in UTF-8") << QByteArray("data.vfs") << QByteArray("caf\xc3\xa9.dds") << "data.vfs"
                                       << QString::fromUtf8("caf\xc3\xa9.dds");
        // The byte E9 followed by a dot is not valid UTF-8, so it shows as the four characters
        // \xE9. The row above has the same letter as a valid two-byte sequence, and that shows as
        // the letter.
        QTest::newRow("name in Latin-1") << QByteArray("data.vfs") << QByteArray("caf\xe9.dds") << "data.vfs"
                                         << "caf\\xE9.dds";
        QTest::newRow("control characters in a name") << QByteArray("data.vfs") << QByteArray("a\tb\x1b[2J.txt")
                                                      << "data.vfs" << "a\\x09b\\x1B[2J.txt";
        QTest::newRow("archive named in Latin-1") << QByteArray("caf\xe9.vfs") << QByteArray("readme.txt")
                                                  << "caf\\xE9.vfs" << "readme.txt";
    }

    // Captions and names are text, never markup or a toolkit placeholder, and lose no byte: what
    // is not a character that shows as itself appears as \xHH.
    void textsShownAsTheyAre()
    {
        QFETCH(QByteArray, archiveName);
        QFETCH(QByteArray, entryName);
        QFETCH(QString, shownArchive);
        QFETCH(QString, shownEntry);
        m_folder->writeNames(entryName.toStdString() + "\n");
        // init has already built windows with the names in kNames, so they are built anew for the
        // changed list. The new set is made before the assignment destroys the old one; references
        // to the main window must be taken after this.
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        TpMain &main = m_windows->main();
        // The entry's data runs past the end, so panel 1 keeps the name.
        m_answers->chosenFile = m_folder->archive(VfsWriter().addRecord(HashName(entryName.toStdString()), 9, 99),
                                                  archiveName.toStdString());
        Action(main, "Open1")->trigger();
        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(m_answers->boxes.first().text, QStringLiteral("Stream read error."));
        // Read from the native window, as windowTitle() gives the string before Qt has handled
        // placeholders and could not show whether [*] survived.
        QCOMPARE(main.windowHandle()->title(), "Brimvale VFS Unpacker - [" + shownArchive + "] [1/1]");
        QCOMPARE(ReportRows(&main), QStringList({shownEntry + " | 00000063 | 9"}));
        QLabel *panel = Panel(&main, 1);
        QCOMPARE(panel->text(), shownEntry);
        // A label left to guess the format could render <b>bold</b> as bold text and hide the
        // tags; a fixed plain format rules that out.
        QCOMPARE(panel->textFormat(), Qt::PlainText);
        QCOMPARE(m_answers->boxes.first().textFormat, Qt::PlainText);
    }

    // A name edited in place and left as it was keeps its bytes, whatever they are.
    void nameCellEditedKeepsItsBytes()
    {
        // The name holds a raw E9 byte and also a real backslash followed by x41. Shown as it is,
        // the second part would look like an escape for the letter A.
        m_folder->writeNames("caf\xe9\\x41.dds\n");
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("caf\xe9\\x41.dds", "x"));
        Action(main, "Open1")->trigger();
        auto *report = main.findChild<QTableView *>(QStringLiteral("pReport"));
        const QModelIndex name = report->model()->index(0, 0);
        // The backslash is itself written as \x5C, so the shown text turns back into exactly one
        // sequence of bytes: \xE9 is the raw byte, and \x5Cx41 is a backslash followed by x41.
        const QString shown = QStringLiteral("caf\\xE9\\x5Cx41.dds");
        QCOMPARE(name.data().toString(), shown);
        // Stores the edit text unchanged, as closing the editor without typing would. If reading
        // and writing the escapes did not match, the name would change here.
        QVERIFY(report->model()->setData(name, name.data(Qt::EditRole)));
        QCOMPARE(name.data().toString(), shown);
        // A typed escape is read as a byte, not kept as text: the lower-case \xe9 comes back in
        // the upper-case form used for display.
        QVERIFY(report->model()->setData(name, QStringLiteral("typed \\xe9")));
        QCOMPARE(name.data().toString(), QStringLiteral("typed \\xE9"));
    }

    void archiveInAFolderNamedInLatin1_data()
    {
        QTest::addColumn<bool>("lookAlike");
        QTest::newRow("the one name that shows so") << false;
        QTest::newRow("another name shows the same") << true;
    }

    // The dialog hands back names it cannot decode with U+FFFD in place of their bytes; the
    // archive it means is opened all the same, and unpacked beside it, as long as one name alone
    // looks like that. Otherwise the path fails to open as any missing file does.
    void archiveInAFolderNamedInLatin1()
    {
        QFETCH(bool, lookAlike);
        TpMain &main = m_windows->main();
        const fs::path folder = m_folder->dir() / "caf\xe9";
        fs::create_directories(folder);
        if (lookAlike)
            fs::create_directories(m_folder->dir() / "caf\xe8");
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "here"), "caf\xe9/data.vfs");
        // Makes sure the path really has lost its byte, as the dialog would hand it back. Without
        // this, the test could pass on a path that needs no searching.
        QVERIFY(m_answers->chosenFile->contains(QChar::ReplacementCharacter));
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        if (lookAlike) {
            QCOMPARE(m_answers->boxes.first().text,
                     "Cannot open file \"" + *m_answers->chosenFile + "\". No such file or directory.");
            QVERIFY(!fs::exists(folder / "data"));
        } else {
            QCOMPARE(m_answers->boxes.first().text, QStringLiteral("VFS Archive Successfully Unpacked."));
            QCOMPARE(ReadFile(folder / "data" / "readme.txt"), std::string("here"));
        }
    }

    void openAgainOpensTheSameArchive_data()
    {
        QTest::addColumn<QByteArray>("folderName");
        QTest::addColumn<QByteArray>("lookAlike");  // made after the first run
        QTest::newRow("folder beside the names") << QByteArray("other") << QByteArray();
        QTest::newRow("folder named in Latin-1") << QByteArray("caf\xe9") << QByteArray();
        QTest::newRow("then another name shows the same") << QByteArray("caf\xe9") << QByteArray("caf\xe8");
    }

    // The dialog comes up with the last choice selected, and accepted as it is, it opens that
    // archive again, not one of the same name in the folder the dialog starts in, nor one whose
    // name only looks the same.
    void openAgainOpensTheSameArchive()
    {
        QFETCH(QByteArray, folderName);
        QFETCH(QByteArray, lookAlike);
        TpMain &main = m_windows->main();
        // A decoy with the same file name in the folder the dialog starts in. Its text differs,
        // and an output folder beside it would show that it had been opened.
        m_folder->archive(VfsWriter().add("readme.txt", "in the program's folder"));
        const fs::path folder = m_folder->dir() / folderName.toStdString();
        fs::create_directories(folder);
        m_answers->chosenFile =
            m_folder->archive(VfsWriter().add("readme.txt", "chosen"), folderName.toStdString() + "/data.vfs");
        Action(main, "Open1")->trigger();
        QCOMPARE(ReadFile(folder / "data" / "readme.txt"), std::string("chosen"));
        // Removes the first run's output, so that the file checked at the end can only come from
        // the second run.
        fs::remove_all(folder / "data");
        // The look-alike is made only now, so the first choice was clear when it was made. The
        // second run must stay with that archive although the path's text now fits two folders.
        if (!lookAlike.isEmpty()) {
            fs::create_directories(m_folder->dir() / lookAlike.toStdString());
            m_folder->archive(VfsWriter().add("readme.txt", "look-alike"), lookAlike.toStdString() + "/data.vfs");
        }

        // Accepts whatever the dialog has selected when it comes up. If nothing were selected,
        // value(0) would give an empty string and the run could not succeed.
        m_answers->onFileDialog = [&](QFileDialog &dialog) { m_answers->chosenFile = dialog.selectedFiles().value(0); };
        Action(main, "Open1")->trigger();
        QCOMPARE(m_answers->boxes.size(), 2);
        QCOMPARE(m_answers->boxes.last().text, QStringLiteral("VFS Archive Successfully Unpacked."));
        QVERIFY(!fs::exists(m_folder->dir() / "data"));
        QVERIFY(lookAlike.isEmpty() || !fs::exists(m_folder->dir() / lookAlike.toStdString() / "data"));
        QCOMPARE(ReadFile(folder / "data" / "readme.txt"), std::string("chosen"));
    }

    void hostileArchives_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("shown");  // the one box's text
        // Puts the name under test first and an ordinary entry after it. The size is passed along
        // with the bytes because an archive may contain zeros, at which a QByteArray built from a
        // plain pointer would stop.
        const auto named = [](const char *name) {
            const std::string bytes = VfsWriter().add(name, "x").add("readme.txt", "after").bytes();
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        };
        const auto raw = [](const VfsWriter &writer, std::size_t keep = std::string::npos) {
            const std::string bytes = writer.bytes().substr(0, keep);
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        };
        QTest::newRow("climbs out") << "../evil\nreadme.txt" << named("../evil")
                                    << "Entry \"../evil\" lies outside the output folder.";
        QTest::newRow("climbs out deeper") << "a/b/../../../evil\nreadme.txt" << named("a/b/../../../evil")
                                           << "Entry \"a/b/../../../evil\" lies outside the output folder.";
        QTest::newRow("through a link in the tree") << "away/evil\nreadme.txt" << named("away/evil")
                                                    << "Entry \"away/evil\" lies outside the output folder.";
        // The leading slash does not send the entry to the system's own /etc: the run succeeds,
        // and the file belongs below the output folder.
        QTest::newRow("absolute name stays inside") << "/etc/evil\nreadme.txt" << named("/etc/evil")
                                                    << "VFS Archive Successfully Unpacked.";
        VfsWriter huge;
        for (std::uint32_t i = 0; i < 7; ++i)
            huge.addRecord(i, 0, 0);
        // The count promises far more entries than the seven records present, so reading the table
        // must end in a read error; a table sized from the count alone would be enormous.
        QTest::newRow("2,147,483,647 entries in 100 bytes") << "readme.txt" << raw(huge.entryCount(INT32_MAX), 100)
                                                             << "Stream read error.";
        // FFFFFFF0 plus 16 is exactly 2 to the power of 32, which wraps to 0 in 32 bits. An end
        // worked out that way would seem to lie inside the archive; the run must report a read
        // error instead.
        QTest::newRow("offset near 4 GiB") << "readme.txt" << raw(VfsWriter().addRecord(1, 16, 0xFFFFFFF0u))
                                           << "Stream read error.";
    }

    // Whatever the archive holds: nothing outside the output folder changes, the archive stays as
    // it was, one box says how the run ended, and the window is ready for the next archive.
    void hostileArchives()
    {
        QFETCH(QString, names);
        QFETCH(QByteArray, archive);
        QFETCH(QString, shown);
        m_folder->writeNames(names.toStdString());
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        TpMain &main = m_windows->main();
        const fs::path root = m_folder->dir() / "data";
        fs::create_directories(root);
        fs::create_directories(m_folder->dir() / "outside");
        // A relative link target is resolved from the folder holding the link, so data/away leads
        // to the folder "outside" beside data. The entry away/evil would pass through it although
        // its name contains no "..".
        fs::create_directory_symlink("../outside", root / "away");
        const std::string bytes(archive.constData(), static_cast<std::size_t>(archive.size()));
        brimvale::testing::WriteFile(m_folder->dir() / "data.vfs", bytes);
        // The output folder is passed as the part to leave out: entries may be written there,
        // while the rest of the tree must match this record after the run.
        const auto before = brimvale::testing::Photograph(m_folder->dir(), root);

        m_answers->chosenFile = QString::fromStdString((m_folder->dir() / "data.vfs").string());
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(m_answers->boxes.first().text, shown);
        QVERIFY(brimvale::testing::Photograph(m_folder->dir(), root) == before);
        QCOMPARE(ReadFile(m_folder->dir() / "data.vfs"), bytes);
        QVERIFY(!IsOpenHere(m_folder->dir() / "data.vfs"));
        QVERIFY(fs::is_empty(m_folder->dir() / "outside"));

        // Still usable: the next archive unpacks as usual.
        QVERIFY(Action(main, "Open1")->isEnabled());
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "fine"), "next.vfs");
        Action(main, "Open1")->trigger();
        QCOMPARE(m_answers->boxes.last().text, QStringLiteral("VFS Archive Successfully Unpacked."));
        QCOMPARE(ReadFile(m_folder->dir() / "next" / "readme.txt"), std::string("fine"));
    }

    // The archive inside its own output folder: the entry that would replace it creates
    // nothing, the box names it, and the archive is as it was.
    void archiveInsideItsOwnOutputFolder_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("rootIsItsFolder");
        QTest::newRow("a hard link to it in the tree") << "copy.vfs" << false;
        QTest::newRow("the tree is its own folder") << "data.vfs" << true;
    }

    void archiveInsideItsOwnOutputFolder()
    {
        QFETCH(QString, entry);
        QFETCH(bool, rootIsItsFolder);
        m_folder->writeNames("before.txt\n" + entry.toStdString() + "\nafter.txt\n");
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        TpMain &main = m_windows->main();
        VfsWriter writer;
        writer.add("before.txt", "before").add(entry.toStdString(), "over the archive").add("after.txt", "after");
        const QString archive = m_folder->archive(writer);
        const std::string bytes = ReadFile(archive.toStdString());
        const fs::path root = m_folder->dir() / "data";
        if (rootIsItsFolder) {
            // The link "data" points to the folder it stands in, so data/data.vfs is the archive
            // itself, reached by another path.
            fs::create_directory_symlink(".", root);
        } else {
            fs::create_directories(root);
            // A hard link is a second name for the same file, so comparing paths would not reveal
            // that writing copy.vfs changes the archive.
            fs::create_hard_link(archive.toStdString(), root / "copy.vfs");
        }

        m_answers->chosenFile = archive;
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(m_answers->boxes.first().text, "Entry \"" + entry + "\" would overwrite the archive.");
        QCOMPARE(ReadFile(archive.toStdString()), bytes);
        // The entry before the clash stays unpacked and the one after it is never reached, so the
        // run stops at the clash and undoes nothing.
        QCOMPARE(ReadFile(root / "before.txt"), std::string("before"));
        QVERIFY(!fs::exists(root / "after.txt"));
        QVERIFY(!IsOpenHere(archive.toStdString()));
        QVERIFY(Action(main, "Open1")->isEnabled());
    }

    // A FIFO chosen as the archive would hold an ordinary open until some program wrote to it:
    // it is refused at once, and the window goes on.
    void archiveThatIsNoFile()
    {
        TpMain &main = m_windows->main();
        const std::string fifo = (m_folder->dir() / "fifo.vfs").string();
        QCOMPARE(::mkfifo(fifo.c_str(), 0666), 0);
        m_answers->chosenFile = QString::fromStdString(fifo);
        Action(main, "Open1")->trigger();

        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(m_answers->boxes.first().text,
                 "Cannot open file \"" + QString::fromStdString(fifo) + "\". Illegal seek.");
        QVERIFY(Action(main, "Open1")->isEnabled());
        // The second archive has its own name, so it unpacks into "next", and a full run right
        // after the refusal shows that the window was not left waiting on the FIFO.
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "fine"), "next.vfs");
        Action(main, "Open1")->trigger();
        QCOMPARE(m_answers->boxes.last().text, QStringLiteral("VFS Archive Successfully Unpacked."));
        QCOMPARE(ReadFile(m_folder->dir() / "next" / "readme.txt"), std::string("fine"));
    }

private:
    // Declared in the order they are built. Members are destroyed in reverse, so the windows would
    // still go first even if cleanup had not run.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ModalAnswers> m_answers;
    std::unique_ptr<ProgramWindows> m_windows;
};

// Hands the test out as a plain QObject, which is all Qt Test needs to run it, so the class needs
// no header. Because Q_OBJECT stands in a .cpp file, the generated .moc has to be included at the
// end of it.
std::unique_ptr<QObject> NewUnpackCommandTest()
{
    return std::make_unique<UnpackCommandTest>();
}

}  // namespace brimvale::gui::testing

#include "unpack_command_test.moc"

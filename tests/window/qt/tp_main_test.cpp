// The main window at start-up: its texts, panels, controls, menu, focus order, hash field and
// the ways to end the program.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "program_windows.h"
#include "gui_test_classes.h"
#include "gui_test_support.h"

namespace brimvale::gui::testing {

namespace fs = std::filesystem;

namespace {

// Looks a control up by type and object name. A missing control ends the whole test program with
// its name, instead of a crash on a null pointer in the caller. Asking for QWidget matches a
// control of any widget class.
template <class Widget>
Widget *Find(QWidget *window, const char *name)
{
    Widget *widget = window->findChild<Widget *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

}  // namespace

// Each test builds its own folder and windows as locals. The folder is declared first, then the
// answers where they are used, then the windows, so that they are destroyed the other way round
// and the windows never outlive what they rely on.
class TpMainTest : public QObject {
    Q_OBJECT

private slots:
    void startUp_data()
    {
        QTest::addColumn<bool>("namesPresent");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QString>("recordsPanel");
        QTest::addColumn<QString>("failure");

        // Lines end in CR LF here, and the count must still be three.
        QTest::newRow("names listed") << true << QByteArray("readme.txt\r\ntextures/a.dds\r\nsounds/wind.wav\r\n")
                                      << "Base Records: 3" << QString();
        // An empty list is no failure: the panel shows zero records and no box comes up, unlike
        // the missing list below, which leaves the panel blank.
        QTest::newRow("names file empty") << true << QByteArray() << "Base Records: 0" << QString();
        // %1 is replaced by the folder's path, which already ends in a slash, so "Projects"
        // follows it directly.
        QTest::newRow("names file missing") << false << QByteArray() << QString()
                                            << "Cannot open file \"%1Projects/FileNames.list\". No such file or directory.";
    }

    // The window comes up with its texts whatever the names list; a list that cannot be read is
    // reported once, before the window is shown, and the window works all the same.
    void startUp()
    {
        QFETCH(bool, namesPresent);
        QFETCH(QByteArray, names);
        QFETCH(QString, recordsPanel);
        QFETCH(QString, failure);

        ProgramFolder folder;
        // Without this call the Projects folder is not made either, so the whole path to the list
        // is missing.
        if (namesPresent)
            folder.writeNames(names.toStdString());
        ModalAnswers answers;
        // Starts as true so that the check below fails if the box never came up; the callback sets
        // it to false and then turns it back on if it finds a visible top-level window.
        bool windowVisibleAtBox = true;
        answers.onBox = [&](const ShownBox &) {
            windowVisibleAtBox = false;
            for (QWidget *window : QApplication::topLevelWidgets())
                windowVisibleAtBox |= window->isVisible();
        };
        // The answers are already in place here, because the box about an unreadable list comes up
        // before the window is visible.
        ProgramWindows windows(folder.path());
        windows.showMain();
        TpMain &main = windows.main();

        QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker"));
        QCOMPARE(Panel(&main, 0)->text(), recordsPanel);
        QCOMPARE(Panel(&main, 1)->text(), QString());
        QCOMPARE(Panel(&main, 2)->text(), QStringLiteral("v0.0.1b [r7]"));
        QCOMPARE(Find<QLineEdit>(&main, "pHashString")->text(), QString());
        QCOMPARE(Find<QLineEdit>(&main, "pStrHash")->text(), QString());
        QCOMPARE(ReportRows(&main), QStringList());
        if (failure.isEmpty()) {
            QCOMPARE(answers.boxes.size(), 0);
        } else {
            QCOMPARE(answers.boxes.size(), 1);
            const ShownBox &box = answers.boxes.first();
            QCOMPARE(box.text, failure.arg(QString::fromStdString(folder.path())));
            QCOMPARE(box.title, QStringLiteral("Brimvale VFS Unpacker"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.modality, Qt::ApplicationModal);
            QVERIFY(!windowVisibleAtBox);
        }
        QVERIFY(main.isVisible());
        // The hash field needs no names list, so it has to work in every row, including the one
        // where the list is missing.
        QTest::keyClicks(Find<QLineEdit>(&main, "pHashString"), QStringLiteral("a"));
        QCOMPARE(Find<QLineEdit>(&main, "pStrHash")->text(), QStringLiteral("E40C292C"));
    }

    // Places are relative to each control's parent: the fields and the report sit in the central
    // area, the panels in the status bar. The panels join without gaps: 0 + 150 = 150, 150 + 400 =
    // 550, and 550 + 97 = 647, the full width of the window.
    void controlPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::newRow("hash field") << "pHashString" << QRect(8, 8, 545, 21);
        QTest::newRow("hash shown") << "pStrHash" << QRect(560, 8, 81, 21);
        QTest::newRow("report") << "pReport" << QRect(8, 38, 633, 400);
        QTest::newRow("panel 0") << "pBarPanel0" << QRect(0, 0, 150, 19);
        QTest::newRow("panel 1") << "pBarPanel1" << QRect(150, 0, 400, 19);
        QTest::newRow("panel 2 to the right edge") << "pBarPanel2" << QRect(550, 0, 97, 19);
    }

    // The window is shown first, so that the layout has been applied before the places are read.
    void controlPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        windows.showMain();
        QWidget *control = windows.main().findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), place);
        // Of the controls in the table only the panels are labels, so the cast picks out the rows
        // where centred text is expected.
        if (auto *panel = qobject_cast<QLabel *>(control))
            QCOMPARE(panel->alignment(), Qt::AlignCenter);
    }

    // 647 x 462 below the menu bar, status bar docked at its bottom; no resizing, no maximising.
    void windowFrame()
    {
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        windows.showMain();
        TpMain &main = windows.main();
        QStatusBar *bar = Find<QStatusBar>(&main, "pBar");
        // The menu bar's height depends on the style and font, so it is measured and the other
        // places are worked out from it.
        const int menuHeight = main.menuBar()->height();

        QCOMPARE(main.centralWidget()->geometry(), QRect(0, menuHeight, 647, 443));
        // The bar starts where the central area ends, and 443 + 19 gives the 462 of the total
        // height.
        QCOMPARE(bar->geometry(), QRect(0, menuHeight + 443, 647, 19));
        QCOMPARE(main.size(), QSize(647, menuHeight + 462));
        // Equal minimum and maximum sizes rule out resizing, whatever the window manager offers.
        QCOMPARE(main.minimumSize(), main.maximumSize());
        QVERIFY(!bar->isSizeGripEnabled());
        const Qt::WindowFlags flags = main.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);

        // The available area leaves out panels and docks, so the centre meant here can differ from
        // that of the whole screen. The one pixel of tolerance is for rounding when odd and even
        // sizes are halved.
        const QRect desktop = main.screen()->availableGeometry();
        QVERIFY(qAbs(main.geometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(main.geometry().center().y() - desktop.center().y()) <= 1);
    }

    void reportList()
    {
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        auto *report = Find<QTableView>(&windows.main(), "pReport");
        QHeaderView *header = report->horizontalHeader();

        QStringList titles;
        QList<int> widths;
        for (int column = 0; column < report->model()->columnCount(); ++column) {
            titles << report->model()->headerData(column, Qt::Horizontal).toString();
            widths << header->sectionSize(column);
        }
        QCOMPARE(titles, QStringList({"Hash / FileName", "Offset", "Size"}));
        QCOMPARE(widths, QList<int>({450, 80, 80}));
        // A child of a hidden window does not count as visible, so the header is held to this only
        // when the main window is shown.
        QVERIFY(header->isVisible() || !windows.main().isVisible());
        QVERIFY(!header->sectionsClickable());
        QVERIFY(!report->isSortingEnabled());
        QVERIFY(report->showGrid());
        QCOMPARE(report->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(report->selectionMode(), QAbstractItemView::SingleSelection);
        // The mask drops the vertical part of the alignment, which may be anything.
        QCOMPARE(header->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(report->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(report->font().pixelSize(), 11);
    }

    void menu_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        // Each item is written as its object name, a space and its text. A separator gets "-" in
        // place of a text, so the one named N1 reads "N1 -".
        QTest::newRow("File") << "File1" << "&File" << QStringList({"Open1 &Open", "N1 -", "Exit1 &Exit"});
        QTest::newRow("Help") << "Help1" << "&Help" << QStringList({"About1 &About"});
    }

    // Access keys from the first letters, and no shortcut keys.
    void menu()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        auto *submenu = windows.main().findChild<QMenu *>(menu);
        QVERIFY(submenu);
        QCOMPARE(submenu->title(), title);
        QVERIFY(windows.main().menuBar()->actions().contains(submenu->menuAction()));
        QStringList found;
        for (QAction *action : submenu->actions()) {
            found << action->objectName() + " " + (action->isSeparator() ? QStringLiteral("-") : action->text());
            // The access key marked by & in the text is not a shortcut, so "&Open" still has an
            // empty shortcut.
            QVERIFY(action->shortcut().isEmpty());
        }
        QCOMPARE(found, items);
    }

    void focusOrder()
    {
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        windows.showMain();
        TpMain &main = windows.main();
        // focusWidget() returns null unless a window of the program is active, so the test waits
        // for that before it asks.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&main, "pHashString"));
        // The key goes to whichever widget has the focus, so each step starts from where the last
        // one really ended. The read-only hash field is a stop of its own between the input field
        // and the report.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&main, "pStrHash"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&main, "pReport"));
    }

    // The rows fix how the text is turned into eight upper-case hex digits: case is kept apart
    // ("a" and "A" differ), blanks count as characters, and short values are padded with zeros, as
    // in 0B249DE4 and 0076912C.
    void hashField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower case") << "a" << false << "E40C292C";
        QTest::newRow("upper case not folded") << "A" << false << "C40BF6CC";
        QTest::newRow("trailing blank counts, leading zero shown") << "a " << false << "0B249DE4";
        QTest::newRow("blanks only are not empty") << "   " << false << "87384657";
        QTest::newRow("two leading zeros") << "cfx" << false << "0076912C";
        QTest::newRow("pasted") << "ab" << true << "4D2505CA";
        // The two bytes are the UTF-8 form of a single character, é, so the field holds one
        // character, not two.
        QTest::newRow("8-bit text of the system") << QString::fromUtf8("\xc3\xa9") << true << "1E9DE8C1";
    }

    void hashField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, shown);
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        auto *field = Find<QLineEdit>(&windows.main(), "pHashString");
        if (pasted)
            field->insert(typed);
        else
            QTest::keyClicks(field, typed);
        QCOMPARE(Find<QLineEdit>(&windows.main(), "pStrHash")->text(), shown);
    }

    // Going back from "ab" to "a" must give the hash of "a" again, and removing the last character
    // must blank the result instead of showing a hash of no characters.
    void hashFieldEmptiedIsCleared()
    {
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        auto *field = Find<QLineEdit>(&windows.main(), "pHashString");
        auto *hash = Find<QLineEdit>(&windows.main(), "pStrHash");
        QTest::keyClicks(field, QStringLiteral("ab"));
        QCOMPARE(hash->text(), QStringLiteral("4D2505CA"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(hash->text(), QStringLiteral("E40C292C"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(hash->text(), QString());
    }

    void hashShownCannotBeTypedInto()
    {
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        auto *hash = Find<QLineEdit>(&windows.main(), "pStrHash");
        QVERIFY(hash->isReadOnly());
        // The keys are sent straight to the field, so it is the field itself that has to turn them
        // away.
        QTest::keyClicks(hash, QStringLiteral("x"));
        QCOMPARE(hash->text(), QString());
    }

    // The dialog as Open sets it up, every time in the program's folder.
    void openDialog()
    {
        ProgramFolder folder("a\n");
        ModalAnswers answers;
        QStringList seen;
        answers.onFileDialog = [&](QFileDialog &dialog) {
            // absolutePath() has no slash at its end, while the folder's path has one, so it is
            // added before the two are compared.
            seen << dialog.windowTitle() << dialog.directory().absolutePath() + "/"
                 << dialog.nameFilters().join(";")
                 << QString::number(dialog.fileMode() == QFileDialog::AnyFile && dialog.acceptMode() == QFileDialog::AcceptOpen)
                 << QString::number(dialog.testOption(QFileDialog::HideNameFilterDetails));
        };
        ProgramWindows windows(folder.path());
        QAction *open = windows.main().findChild<QAction *>(QStringLiteral("Open1"));
        open->trigger();
        open->trigger();
        const QStringList once = {"Open VFS archive", QString::fromStdString(folder.path()),
                                  "Brimvale Archives (*.VFS) (*.[vV][fF][sS])", "1", "1"};
        // Two openings must give the same five entries twice, ten in all; a third dialog or a
        // change in the second would break the match.
        QCOMPARE(seen, once + once);
        QCOMPARE(windows.main().windowTitle(), QStringLiteral("Brimvale VFS Unpacker"));
        QCOMPARE(answers.boxes.size(), 0);
    }

    // A program folder with a name that the toolkit cannot decode cannot be listed by its dialog;
    // the dialog starts in the nearest folder above it.
    void openDialogStartsWhereItCanList()
    {
        const brimvale::testing::TempDir top;
        // The byte E9 alone is not valid UTF-8, so neither this folder nor "bin" inside it has a
        // name the toolkit can give back. The nearest folder above both is `top`, which is the one
        // expected.
        const fs::path program = top.path() / "caf\xe9" / "bin";
        fs::create_directories(program / "Projects");
        brimvale::testing::WriteFile(program / "Projects" / "FileNames.list", "a\n");
        ModalAnswers answers;
        QString seen;
        answers.onFileDialog = [&](QFileDialog &dialog) { seen = dialog.directory().absolutePath(); };
        ProgramWindows windows(program.string() + "/");
        windows.main().findChild<QAction *>(QStringLiteral("Open1"))->trigger();
        // Checked first, since an empty `seen` could otherwise come from a dialog that never
        // appeared.
        QCOMPARE(answers.fileDialogs, 1);
        QCOMPARE(seen, AsDialogGives(top.path()));
    }

    // The program keeps no settings. A whole run in a process of its own, from start-up through
    // File > Open (the dialog made, an archive chosen and unpacked) to the end (the dialog
    // destroyed), leaves the user's home and configuration folder as they were.
    void runKeepsNoSettings()
    {
        ProgramFolder folder("readme.txt\n");
        const QString archive = folder.archive(brimvale::testing::VfsWriter().add("readme.txt", "x"));
        // A separate folder from the program's, so that the unpacked files do not mix with what
        // the run might leave in the home.
        const brimvale::testing::TempDir home;
        // The configuration folder lies inside the temporary home, so one walk over the home
        // covers both places. It is made beforehand and is therefore the one entry expected at the
        // end.
        const fs::path config = home.path() / ".config";
        fs::create_directories(config);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.string()));
        // The offscreen platform lets the separate process run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        // Error output is merged into standard output, so the failure message below, taken from
        // readAll(), contains both.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(BRIMVALE_GUI_DRIVER),
                      {QStringLiteral("unpack"), archive, QString::fromStdString(folder.path())});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 program.readAll().constData());
        // Proves that the archive was really unpacked; a run that did nothing would leave the home
        // untouched as well.
        QCOMPARE(brimvale::testing::ReadFile(folder.dir() / "data" / "readme.txt"), std::string("x"));

        QStringList left;
        // The walk goes into subfolders, so a settings file inside .config would appear as a
        // second entry and fail the comparison.
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home.path()))
            left << QString::fromStdString(fs::relative(entry.path(), home.path()).string());
        QCOMPARE(left, QStringList({".config"}));
    }

    // The value is a keyword that endWhenIdle() branches on; anything other than "exit" and
    // "close" takes the keyboard way.
    void endWhenIdle_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("File > Exit") << "exit";
        QTest::newRow("close box") << "close";
        QTest::newRow("Alt, F, E") << "keys";
    }

    void endWhenIdle()
    {
        QFETCH(QString, how);
        ProgramFolder folder("a\n");
        ProgramWindows windows(folder.path());
        windows.showMain();
        TpMain &main = windows.main();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // The spy records only signals sent after it is made, so it has to come before the action
        // that ends the program.
        QSignalSpy ending(&main, &TpMain::endingProgram);
        if (how == "exit") {
            main.findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
        } else if (how == "close") {
            QVERIFY(main.close());
        } else {
            QTest::keyClick(&main, Qt::Key_F, Qt::AltModifier);
            // The menu may open only after some turns of the event loop, and the next key needs
            // the popup as its target, so the test waits for it.
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_E);
        }
        // Exactly one signal is expected: none would mean the way out does not work, two that the
        // ending is announced twice.
        QCOMPARE(ending.count(), 1);
    }
};

// The class is known only in this file, so it is handed out as a QObject that the caller owns.
std::unique_ptr<QObject> NewTpMainTest()
{
    return std::make_unique<TpMainTest>();
}

}  // namespace brimvale::gui::testing

#include "tp_main_test.moc"

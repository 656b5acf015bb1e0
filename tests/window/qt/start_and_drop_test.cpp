// The window started with an archive, and files dropped onto it: each unpacked as File > Open
// would with the archive chosen, once the window is up, and only when Open could be chosen.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include "gui_test_classes.h"
#include "gui_test_support.h"
#include "program_windows.h"

namespace brimvale::gui::testing {

namespace fs = std::filesystem;
using brimvale::testing::ReadFile;
using brimvale::testing::VfsWriter;

namespace {

const std::string kNames = "readme.txt\ntextures/a.dds\nsounds/wind.wav\n";
constexpr int kPatienceMs = 60000;

// A file's address as a file manager puts it into a drag: every byte of the path that is not a
// plain character percent-encoded.
QUrl FileAddress(const std::string &path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// What became of a drag: whether the window took it as it entered and when dropped, and as what.
struct DragOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag over `target`, dropped there, delivered as the system delivers it: to the widget under
// the pointer first, and on to the widgets around it that take drops.
DragOutcome DragAndDrop(QWidget *target, const QMimeData &data, Qt::DropActions actions,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint centre = target->rect().center();
    DragOutcome outcome;
    QDragEnterEvent enter(centre, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    QDropEvent drop(QPointF(centre), actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

QAction *Open1(TpMain &main)
{
    return main.findChild<QAction *>(QStringLiteral("Open1"));
}

QWidget *ReportArea(TpMain &main)
{
    return main.findChild<QTableView *>(QStringLiteral("pReport"))->viewport();
}

}  // namespace

class StartAndDropTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_windows.reset();
        m_answers.reset();
        m_folder.reset();
    }

    void startedWithAnArchive_data()
    {
        QTest::addColumn<QByteArray>("folder");  // of the archive, in the program's folder
        QTest::addColumn<bool>("present");
        QTest::newRow("archive beside the names") << QByteArray() << true;
        QTest::newRow("folder named in Latin-1") << QByteArray("caf\xe9") << true;
        QTest::newRow("archive that is not there") << QByteArray() << false;
    }

    // As the program starts with an archive: the run begins in the message loop, once the names
    // are indexed and the window is shown, and ends as File > Open's would; the path goes
    // through byte for byte, and no dialog comes up.
    void startedWithAnArchive()
    {
        QFETCH(QByteArray, folder);
        QFETCH(bool, present);
        m_folder = std::make_unique<ProgramFolder>(kNames);
        m_answers = std::make_unique<ModalAnswers>();
        const fs::path archiveFolder = m_folder->dir() / folder.toStdString();
        fs::create_directories(archiveFolder);
        const std::string archive = (archiveFolder / "data.vfs").string();
        if (present)
            VfsWriter().add("readme.txt", "started").writeTo(archive);

        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        TpMain &main = m_windows->main();
        bool shownAtBox = false;
        QString recordsAtBox;
        m_answers->onBox = [&](const ShownBox &) {
            shownAtBox = main.isVisible();
            recordsAtBox = Panel(&main, 0)->text();
        };
        m_windows->showMain();
        main.openArchiveLater(archive);
        QCOMPARE(ReportRows(&main), QStringList());  // nothing before the message loop runs

        QTRY_COMPARE_WITH_TIMEOUT(m_answers->boxes.size(), 1, kPatienceMs);
        QVERIFY(shownAtBox);
        QCOMPARE(recordsAtBox, QStringLiteral("Base Records: 3"));
        QCOMPARE(m_answers->fileDialogs, 0);
        if (present) {
            QCOMPARE(m_answers->boxes.first().text, QStringLiteral("VFS Archive Successfully Unpacked."));
            QCOMPARE(ReportRows(&main), QStringList({"readme.txt | 00000014 | 7"}));
            QCOMPARE(ReadFile(archiveFolder / "data" / "readme.txt"), std::string("started"));
            QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker - [data.vfs] [1/1]"));
        } else {
            QCOMPARE(m_answers->boxes.first().text,
                     "Cannot open file \"" + AsDialogGives(archive) + "\". No such file or directory.");
            QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale VFS Unpacker - [data.vfs]"));
        }
        QVERIFY(Open1(main)->isEnabled());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");  // the first line of standard output
        QTest::addColumn<QString>("err");  // the first line of standard error
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: brimvale-vfs-unpacker [ARCHIVE]" << QString();
        QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << QString()
                                        << "brimvale-vfs-unpacker: unrecognized option '--verbose'";
        QTest::newRow("the toolkit's option") << QStringList{"-platform", "offscreen"} << 2 << QString()
                                              << "brimvale-vfs-unpacker: unrecognized option '-platform'";
        QTest::newRow("two archives") << QStringList{"a.vfs", "b.vfs"} << 2 << QString()
                                      << "brimvale-vfs-unpacker: too many archives (2): the window unpacks one at a time";
    }

    // The program itself answers the help and a usage error before the toolkit starts: with no
    // platform the toolkit could start on, it still ends at once with its answer.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BRIMVALE_WINDOW_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(kPatienceMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QStringList outLines = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n');
        const QStringList errLines = QString::fromLocal8Bit(program.readAllStandardError()).split('\n');
        QCOMPARE(outLines.first(), out);
        QCOMPARE(errLines.first(), err);
        if (status == 2)
            QCOMPARE(errLines.mid(1), QStringList({"Usage: brimvale-vfs-unpacker [ARCHIVE]",
                                                   "Try 'brimvale-vfs-unpacker --help' for more information.", ""}));
    }

    void dropOnTheWindow_data()
    {
        QTest::addColumn<QString>("onto");
        QTest::addColumn<QByteArray>("folder");  // of the archive, in the program's folder
        QTest::addColumn<Qt::DropActions>("actions");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("on the report") << "pReport" << QByteArray() << any << Qt::KeyboardModifiers();
        QTest::newRow("on the hash field") << "pHashString" << QByteArray() << any << Qt::KeyboardModifiers();
        QTest::newRow("on the status bar") << "pBar" << QByteArray() << any << Qt::KeyboardModifiers();
        QTest::newRow("move asked for") << "pReport" << QByteArray() << any << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("link only") << "pReport" << QByteArray() << Qt::DropActions(Qt::LinkAction)
                                   << Qt::KeyboardModifiers();
        QTest::newRow("folder named in Latin-1") << "pReport" << QByteArray("caf\xe9") << any << Qt::KeyboardModifiers();
    }

    // One archive dropped anywhere on the window is unpacked as File > Open would, after the drop
    // has been answered; it is taken as a copy, never as a move, after which the file manager
    // would remove it. The hash field leaves the file to the window instead of typing its path.
    void dropOnTheWindow()
    {
        QFETCH(QString, onto);
        QFETCH(QByteArray, folder);
        QFETCH(Qt::DropActions, actions);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        startWindows();
        TpMain &main = m_windows->main();
        const fs::path archiveFolder = m_folder->dir() / folder.toStdString();
        fs::create_directories(archiveFolder);
        const std::string archive = (archiveFolder / "data.vfs").string();
        VfsWriter().add("readme.txt", "dropped").writeTo(archive);
        // File managers put the path in as text too, which a text field would take.
        QMimeData data;
        data.setUrls({FileAddress(archive)});
        data.setText(AsDialogGives(archive));
        QWidget *target = onto == "pReport" ? ReportArea(main) : main.findChild<QWidget *>(onto);
        QVERIFY(target);

        const DragOutcome outcome = DragAndDrop(target, data, actions, modifiers);
        QVERIFY(outcome.entered);
        QVERIFY(outcome.dropped);
        QCOMPARE(outcome.action, actions & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
        QCOMPARE(m_answers->boxes.size(), 0);  // the drop is answered before the run

        QTRY_COMPARE_WITH_TIMEOUT(m_answers->boxes.size(), 1, kPatienceMs);
        QCOMPARE(m_answers->boxes.first().text, QStringLiteral("VFS Archive Successfully Unpacked."));
        QCOMPARE(ReadFile(archiveFolder / "data" / "readme.txt"), std::string("dropped"));
        QVERIFY(fs::is_regular_file(archive));
        QCOMPARE(m_answers->fileDialogs, 0);
        QCOMPARE(main.findChild<QLineEdit *>(QStringLiteral("pHashString"))->text(), QString());
        QVERIFY(Open1(main)->isEnabled());
    }

    void dropRefused_data()
    {
        QTest::addColumn<QStringList>("addresses");  // "%1" stands for the program's folder
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::DropActions>("actions");
        const Qt::DropActions copy = Qt::CopyAction;
        QTest::newRow("two archives") << QStringList{"file://%1/data.vfs", "file://%1/other.vfs"} << QString() << copy;
        QTest::newRow("a web address") << QStringList{"https://example.org/data.vfs"} << QString() << copy;
        QTest::newRow("another machine's file") << QStringList{"file://elsewhere%1/data.vfs"} << QString() << copy;
        QTest::newRow("text, no file") << QStringList() << QStringLiteral("data.vfs") << copy;
        QTest::newRow("move only") << QStringList{"file://%1/data.vfs"} << QString()
                                   << Qt::DropActions(Qt::MoveAction);
    }

    // Anything but one file of this machine, taken as a copy or a link, is refused as the drag
    // enters, and nothing is unpacked.
    void dropRefused()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, text);
        QFETCH(Qt::DropActions, actions);
        startWindows();
        TpMain &main = m_windows->main();
        m_folder->archive(VfsWriter().add("readme.txt", "x"));
        m_folder->archive(VfsWriter().add("readme.txt", "y"), "other.vfs");
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &address : addresses)
            urls << QUrl(address.contains("%1") ? address.arg(QString::fromStdString(m_folder->dir().string())) : address);
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);

        const DragOutcome outcome = DragAndDrop(ReportArea(main), data, actions);
        QVERIFY(!outcome.entered);
        QVERIFY(!outcome.dropped);
        QCoreApplication::processEvents();  // a run would have been asked for by now
        QCOMPARE(m_answers->boxes.size(), 0);
        QVERIFY(!fs::exists(m_folder->dir() / "data"));
        QVERIFY(!fs::exists(m_folder->dir() / "other"));
    }

    // While a run goes on, Open is disabled and a drop is refused the same way: no second run
    // starts, in that run's turns or after it.
    void dropDuringARun()
    {
        startWindows();
        TpMain &main = m_windows->main();
        m_answers->chosenFile = m_folder->archive(VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2"));
        const std::string other = (m_folder->dir() / "other.vfs").string();
        VfsWriter().add("readme.txt", "other").writeTo(other);
        QMimeData data;
        data.setUrls({FileAddress(other)});
        std::optional<DragOutcome> duringRun;
        m_answers->onFileDialog = [&](QFileDialog &) {
            QMetaObject::invokeMethod(
                &main, [&] { duringRun = DragAndDrop(ReportArea(main), data, Qt::CopyAction); }, Qt::QueuedConnection);
        };
        Open1(main)->trigger();
        QVERIFY(duringRun);
        QVERIFY(!duringRun->entered);
        QVERIFY(!duringRun->dropped);
        QCoreApplication::processEvents();
        QCOMPARE(m_answers->boxes.size(), 1);
        QCOMPARE(ReportRows(&main).size(), 2);
        QVERIFY(!fs::exists(m_folder->dir() / "other"));
    }

    // A modal window holds the main window, so File > Open cannot be chosen; nor is a drop taken.
    void dropWhileAModalWindowIsUp()
    {
        startWindows();
        TpMain &main = m_windows->main();
        const QString archive = m_folder->archive(VfsWriter().add("readme.txt", "x"));
        QMimeData data;
        data.setUrls({FileAddress(archive.toStdString())});
        QDialog modal(&main);
        modal.setModal(true);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        QVERIFY(!DragAndDrop(ReportArea(main), data, Qt::CopyAction).entered);
        modal.close();
        QCoreApplication::processEvents();
        QCOMPARE(m_answers->boxes.size(), 0);
        QVERIFY(!fs::exists(m_folder->dir() / "data"));
        // Once it is closed, the same drop is taken.
        QVERIFY(DragAndDrop(ReportArea(main), data, Qt::CopyAction).dropped);
        QTRY_COMPARE_WITH_TIMEOUT(m_answers->boxes.size(), 1, kPatienceMs);
        QCOMPARE(ReadFile(m_folder->dir() / "data" / "readme.txt"), std::string("x"));
    }

private:
    void startWindows()
    {
        m_folder = std::make_unique<ProgramFolder>(kNames);
        m_answers = std::make_unique<ModalAnswers>();
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
        QVERIFY(QTest::qWaitForWindowActive(&m_windows->main()));
    }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ModalAnswers> m_answers;
    std::unique_ptr<ProgramWindows> m_windows;
};

std::unique_ptr<QObject> NewStartAndDropTest()
{
    return std::make_unique<StartAndDropTest>();
}

}  // namespace brimvale::gui::testing

#include "start_and_drop_test.moc"

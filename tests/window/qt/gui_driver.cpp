// Drives the real window program without a user, through the program's own seams for its modal
// windows: the open dialog is answered with a given archive and every box is printed and closed.
//
//   brimvale-gui-driver make-archive ARCHIVE COUNT FOLDER
//       writes an archive of COUNT small entries, and their names as FOLDER/Projects/FileNames.list
//   brimvale-gui-driver unpack ARCHIVE FOLDER
//       starts the window with the names of FOLDER, unpacks ARCHIVE through File > Open, prints
//       each box, then "run_ms N" and "run_cpu_ms N", the wall-clock and processor time from the
//       choice of the file to the end of the run
//   brimvale-gui-driver show ARCHIVE FOLDER [TYPED]
//       the same, then types TYPED into the hash field, prints "window ID" and keeps the window
//       up until standard input ends, so that a script can capture it
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "application.h"
#include "program_windows.h"
#include "modal_seam.h"
#include "support/vfs_writer.h"

namespace {

using brimvale::gui::ModalSeam;

int Usage()
{
    std::fprintf(stderr,
                 "usage: brimvale-gui-driver make-archive ARCHIVE COUNT FOLDER\n"
                 "       brimvale-gui-driver unpack ARCHIVE FOLDER\n"
                 "       brimvale-gui-driver show ARCHIVE FOLDER [TYPED]\n");
    return 2;
}

int MakeArchive(const std::string &archive, long count, const std::string &folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "Projects");
    std::ofstream names(fs::path(folder) / "Projects" / "FileNames.list", std::ios::binary | std::ios::trunc);
    brimvale::testing::VfsWriter writer;
    for (long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "bench/dir%03ld/file%06ld.dat", i % 100, i);
        names << name << "\r\n";
        writer.add(name, std::string(static_cast<std::size_t>(16 + i % 97), static_cast<char>('a' + i % 26)));
    }
    names.close();
    writer.writeTo(archive);
    return names ? 0 : 1;
}

// Runs File > Open on the archive; true when it ended with the success box.
bool Unpack(brimvale::gui::TpMain &main, const QString &archive)
{
    bool unpacked = false;
    QElapsedTimer clock;
    std::clock_t cpuAtStart = 0;
    ModalSeam::setFileDialogHook([&](QFileDialog &) {
        // The run is timed from the moment the file is chosen.
        clock.start();
        cpuAtStart = std::clock();
        return std::optional<QString>(archive);
    });
    ModalSeam::setDialogHook([&](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            std::printf("box %s: %s\n", box->windowTitle().toLocal8Bit().constData(), box->text().toLocal8Bit().constData());
            unpacked |= box->text() == QLatin1String("VFS Archive Successfully Unpacked.");
        }
        return 0;
    });
    main.findChild<QAction *>(QStringLiteral("Open1"))->trigger();
    const long long cpuMs = static_cast<long long>(std::clock() - cpuAtStart) * 1000 / CLOCKS_PER_SEC;
    std::printf("run_ms %lld\nrun_cpu_ms %lld\n", static_cast<long long>(clock.elapsed()), cpuMs);
    std::fflush(stdout);
    return unpacked;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "make-archive") {
        if (argc != 5)
            return Usage();
        return MakeArchive(argv[2], std::strtol(argv[3], nullptr, 10), argv[4]);
    }
    if ((command != "unpack" && command != "show") || argc < 4 || argc > 5 || (command == "unpack" && argc != 4))
        return Usage();

    int qtArgc = 1;
    brimvale::gui::Application application(qtArgc, argv);
    std::string folder = argv[3];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    brimvale::gui::ProgramWindows windows(folder);
    windows.showMain();
    if (!QTest::qWaitForWindowExposed(&windows.main()))
        return 1;
    const bool unpacked = Unpack(windows.main(), QFile::decodeName(argv[2]));
    if (command == "unpack")
        return unpacked ? 0 : 1;

    if (argc == 5)
        QTest::keyClicks(windows.main().findChild<QLineEdit *>(QStringLiteral("pHashString")), QString::fromLocal8Bit(argv[4]));
    std::printf("window %llu\n", static_cast<unsigned long long>(windows.main().winId()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    application.exec();
    return unpacked ? 0 : 1;
}

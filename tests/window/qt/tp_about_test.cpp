// The About window: its texts and places, the web address that underlines under the mouse and
// opens on click, how it closes, and where it comes up.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "program_windows.h"
#include "gui_test_classes.h"
#include "gui_test_support.h"
#include "window_texts.h"

namespace brimvale::gui::testing {

namespace {

// Stands in for the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // A list instead of a flag, so an address opened twice would show up as two entries.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by its name, "open", through the meta-object system, so
    // this has to stay a slot taking one QUrl.
    void open(const QUrl &url) { opened << url; }
};

}  // namespace

// Each test gets fresh windows from init() and reaches the About window in one of two ways:
// directly through about(), shown by the test itself, or through the About1 menu item, where the
// dialog arrives in `onDialog`.
class TpAboutTest : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the folder provides the path for the windows, and the answers must be in
    // place before the windows are built, since a box may come up from then on.
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>("a\n");
        m_answers = std::make_unique<ModalAnswers>();
        m_windows = std::make_unique<ProgramWindows>(m_folder->path());
        m_windows->showMain();
    }

    // Taken down in the reverse order of init(), so the hooks and the folder still exist while the
    // windows are destroyed.
    void cleanup()
    {
        m_windows.reset();
        m_answers.reset();
        m_folder.reset();
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("program name") << "pAppName" << "Brimvale VFS Unpacker" << QPoint(63, 8) << 21;
        QTest::newRow("credit") << "pCopyright" << QString::fromLocal8Bit(kCreditText) << QPoint(64, 38) << 11;
        QTest::newRow("web") << "pWeb" << "Web :" << QPoint(64, 56) << 11;
        QTest::newRow("web address") << "pWebSite" << QString::fromLocal8Bit(kWebSiteText) << QPoint(96, 56) << 11;
    }

    // Each label on one line, sized to its text, in Tahoma of its size.
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QPoint, place);
        QFETCH(int, pixelSize);
        auto *label = m_windows->about().findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), place);
        QCOMPARE(label->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QVERIFY(!label->font().underline());
        // A label stretched wider than its text would also react to the mouse beside the text,
        // which matters for the web address.
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(!text.isEmpty());
    }

    void window()
    {
        TpAbout &about = m_windows->about();
        QVERIFY(!about.isVisible());
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(372, 127));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        const Qt::WindowFlags flags = about.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        auto *icon = about.findChild<QLabel *>(QStringLiteral("pIcon"));
        QCOMPARE(icon->geometry(), QRect(16, 21, 32, 32));
        QCOMPARE(icon->pixmap().size(), QSize(32, 32));

        auto *web = about.findChild<QLabel *>(QStringLiteral("pWebSite"));
        QCOMPARE(web->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(web->cursor().shape(), Qt::PointingHandCursor);

        auto *ok = about.findChild<QPushButton *>(QStringLiteral("pBtnOk"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(ok->geometry(), QRect(288, 96, 75, 25));
        // OK is not marked as the default button; closing() checks that it has the focus and sends
        // Enter to it there.
        QVERIFY(!ok->isDefault());
        QList<QWidget *> focusable;
        for (QWidget *child : about.findChildren<QWidget *>()) {
            // The bit test also catches StrongFocus and WheelFocus, which include TabFocus; a
            // widget with ClickFocus only is left out, because Tab does not stop there.
            if (child->focusPolicy() & Qt::TabFocus)
                focusable << child;
        }
        QCOMPARE(focusable, QList<QWidget *>({ok}));
    }

    void hoverUnderlines()
    {
        TpAbout &about = m_windows->about();
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto *web = about.findChild<QLabel *>(QStringLiteral("pWebSite"));
        // The three positions are the same point (2, 2) of the label as seen from the label, the
        // window and the screen. The event is made by hand, so the result does not depend on where
        // the real pointer is.
        QEnterEvent enter(QPointF(2, 2), web->mapTo(&about, QPointF(2, 2)), web->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(web, &enter);
        QVERIFY(web->font().underline());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(web, &leave);
        QVERIFY(!web->font().underline());
    }

    // The address goes to the system's handler for it; the window stays open.
    void clickOpensTheAddress()
    {
        TpAbout &about = m_windows->about();
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        UrlCatcher browser;
        // Both schemes are caught, so the click does not start a real browser whichever of the two
        // the address uses.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QTest::mouseClick(about.findChild<QLabel *>(QStringLiteral("pWebSite")), Qt::LeftButton);
        // Unregistered before the comparison, because a failing QCOMPARE returns at once and would
        // skip these lines.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(browser.opened, QList<QUrl>({QUrl(QString::fromLocal8Bit(kWebSiteText))}));
        QVERIFY(about.isVisible());
    }

    void closing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc does nothing") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << true;
        QTest::newRow("Space presses OK") << int(Qt::Key_Space) << true;
    }

    // Presses the key on the OK button, then clicks OK. The checks run inside `onDialog`, while
    // the menu item is being handled; a failing one leaves only the lambda, not the test function.
    void closing()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        TpAbout &about = m_windows->about();
        m_answers->onDialog = [&](QDialog &dialog) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QCOMPARE(QApplication::focusWidget(), about.findChild<QPushButton *>(QStringLiteral("pBtnOk")));
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            // With Esc, `closes` is false and the dialog must still be visible; with Enter or
            // Space it must already be hidden.
            QCOMPARE(dialog.isVisible(), !closes);
            // After Esc this click is what closes the dialog, which shows that OK works with the
            // mouse as well.
            QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("pBtnOk")), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        };
        m_windows->main().findChild<QAction *>(QStringLiteral("About1"))->trigger();
        // Without this, the test would pass with no check made if the menu item never raised the
        // dialog.
        QCOMPARE(m_answers->dialogs, 1);
    }

    // Centred over the main window the first time, then where the user left it; the same name
    // and icon every time.
    void placement()
    {
        TpMain &main = m_windows->main();
        TpAbout &about = m_windows->about();
        QList<QRect> places;
        QStringList names;
        m_answers->onDialog = [&](QDialog &dialog) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            places << dialog.geometry();
            names << dialog.findChild<QLabel *>(QStringLiteral("pAppName"))->text();
            QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("pIcon"))->pixmap().isNull());
            // Plays the part of the user moving the window, on the first opening only; the second
            // opening then has to show the new place.
            if (places.size() == 1)
                dialog.move(dialog.pos() + QPoint(40, 30));
            dialog.hide();
        };
        QAction *aboutItem = main.findChild<QAction *>(QStringLiteral("About1"));
        aboutItem->trigger();
        aboutItem->trigger();
        QCOMPARE(places.size(), 2);
        // Centres are whole pixels and halving an even or odd width rounds differently, so one
        // pixel of difference is allowed.
        QVERIFY(qAbs(places[0].center().x() - main.geometry().center().x()) <= 1);
        QVERIFY(qAbs(places[0].center().y() - main.geometry().center().y()) <= 1);
        // If the first opening was at (100, 100), the second must be at (140, 130): neither
        // centred again nor shifted twice.
        QCOMPARE(places[1].topLeft(), places[0].topLeft() + QPoint(40, 30));
        QCOMPARE(names, QStringList({"Brimvale VFS Unpacker", "Brimvale VFS Unpacker"}));
        QVERIFY(!about.isVisible());
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ModalAnswers> m_answers;
    std::unique_ptr<ProgramWindows> m_windows;
};

// The class is known only in this file, so it is handed out as a QObject that the caller owns.
std::unique_ptr<QObject> NewTpAboutTest()
{
    return std::make_unique<TpAboutTest>();
}

}  // namespace brimvale::gui::testing

#include "tp_about_test.moc"

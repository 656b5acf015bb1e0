// The general error handler: whatever leaves an event handler is shown in one box, and the
// program goes on with the next event.
#include <new>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>

#include "gui_test_classes.h"
#include "gui_test_support.h"
#include "failure.h"

namespace brimvale::gui::testing {

namespace {

const QEvent::Type kFail = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kFailWithoutText = static_cast<QEvent::Type>(QEvent::User + 2);
const QEvent::Type kCount = static_cast<QEvent::Type>(QEvent::User + 3);
const QEvent::Type kOutOfMemory = static_cast<QEvent::Type>(QEvent::User + 4);

// An object whose event handler fails on demand, as a handler of the program might.
class FailingHandler : public QObject {
public:
    QByteArray text;
    int counted = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == kFail)
            throw Failure(FailureKind::StreamRead, text.toStdString());
        if (event->type() == kFailWithoutText)
            throw 42;
        if (event->type() == kOutOfMemory)
            throw std::bad_alloc();
        if (event->type() == kCount) {
            ++counted;
            return true;
        }
        return QObject::event(event);
    }
};

}  // namespace

class ErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void closingStop_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << QByteArray("Stream read error") << "Stream read error.";
        QTest::newRow("digit") << QByteArray("Error 42") << "Error 42.";
        QTest::newRow("slash, just above the stop") << QByteArray("a/") << "a/.";
        QTest::newRow("full stop") << QByteArray("Cannot open file \"x\".") << "Cannot open file \"x\".";
        QTest::newRow("exclamation mark") << QByteArray("Invalid VFS archive!") << "Invalid VFS archive!";
        QTest::newRow("closing parenthesis") << QByteArray("List index out of bounds (0)")
                                             << "List index out of bounds (0)";
        QTest::newRow("comma") << QByteArray("a,") << "a,";
        QTest::newRow("hyphen, just below the stop") << QByteArray("a-") << "a-";
        QTest::newRow("blank") << QByteArray("a ") << "a ";
        QTest::newRow("multi-byte character") << QByteArray("\xd0\x81") << QString::fromUtf8("\xd0\x81.");
        QTest::newRow("byte that is not UTF-8, kept") << QByteArray("Entry \"caf\xe9\"") << "Entry \"caf\\xE9\"";
        QTest::newRow("byte that is not UTF-8 at the end") << QByteArray("caf\xe9") << "caf\\xE9.";
        QTest::newRow("control characters shown") << QByteArray("a\tb\x1b[2J") << "a\\x09b\\x1B[2J.";
        QTest::newRow("empty") << QByteArray() << QString();
    }

    // The text, with a "." after it when its last character is above ".", titled with the
    // application title, one OK button, the stop icon, modal to the whole application.
    void closingStop()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        ModalAnswers answers;
        FailingHandler handler;
        handler.text = message;
        QEvent event(kFail);
        QCoreApplication::sendEvent(&handler, &event);

        QCOMPARE(answers.boxes.size(), 1);
        const ShownBox &box = answers.boxes.first();
        QCOMPARE(box.text, shown);
        QCOMPARE(box.title, QStringLiteral("Brimvale VFS Unpacker"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.modality, Qt::ApplicationModal);
        QCOMPARE(box.textFormat, Qt::PlainText);
    }

    // Running out of memory is told in the system's words, not by the library's name for it.
    void outOfMemory()
    {
        ModalAnswers answers;
        FailingHandler handler;
        QEvent event(kOutOfMemory);
        QCoreApplication::sendEvent(&handler, &event);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Cannot allocate memory."));
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Brimvale VFS Unpacker"));
    }

    // The failed handler is abandoned; the loop goes on with the next event.
    void programGoesOn()
    {
        ModalAnswers answers;
        FailingHandler handler;
        handler.text = "first";
        QCoreApplication::postEvent(&handler, new QEvent(kCount));
        QCoreApplication::postEvent(&handler, new QEvent(kFail));
        QCoreApplication::postEvent(&handler, new QEvent(kFailWithoutText));
        QCoreApplication::postEvent(&handler, new QEvent(kCount));
        QCoreApplication::processEvents();

        QCOMPARE(handler.counted, 2);
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes[0].text, QStringLiteral("first."));
        QCOMPARE(answers.boxes[1].text, QString());
    }

    // A button that holds the mouse does not keep it while the box is up.
    void mouseGrabEnds()
    {
        ModalAnswers answers;
        QPushButton button(QStringLiteral("held"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), &button);
        QWidget *grabberAtBox = &button;
        answers.onBox = [&](const ShownBox &) { grabberAtBox = QWidget::mouseGrabber(); };
        FailingHandler handler;
        QEvent event(kFail);
        QCoreApplication::sendEvent(&handler, &event);
        QCOMPARE(grabberAtBox, nullptr);
    }
};

std::unique_ptr<QObject> NewErrorHandlerTest()
{
    return std::make_unique<ErrorHandlerTest>();
}

}  // namespace brimvale::gui::testing

#include "error_handler_test.moc"

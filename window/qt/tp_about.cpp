/*
 * Lays out a fixed-size dialog at set pixel places, then fills in the title and icon once the
 * labels exist. A plain label serves as the link: an event filter turns its mouse events into
 * calls of the handlers, each run through RunGuarded so that no exception reaches the toolkit.
 * Hiding the window records its place, which the next modal showing restores.
 */
#include "tp_about.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "general_error_handler.h"
#include "main_steps.h"
#include "modal_seam.h"
#include "window_layout.h"
#include "window_texts.h"

namespace brimvale::gui {

namespace {

QFont TahomaFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kWindowFontFace));
    // Pixels rather than points, so that the text keeps its proportion to a layout measured in
    // pixels.
    font.setPixelSize(pixelSize);
    return font;
}

QLabel *MakeLabel(QWidget *parent, const char *name, Corner corner, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(corner.left, corner.top);
    // Fits the label to the text it has now; one created empty must be sized again when its
    // content arrives.
    label->adjustSize();
    return label;
}

}  // namespace

TpAbout::TpAbout(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("pAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromLatin1(kAboutTitle));
    setFont(TahomaFont(kWindowFontPixels));
    setFixedSize(kAboutClientWidth, kAboutClientHeight);

    pIcon = MakeLabel(this, "pIcon", {kAboutIconPlace.left, kAboutIconPlace.top});
    pIcon->resize(kAboutIconPlace.width, kAboutIconPlace.height);

    pWeb = MakeLabel(this, "pWeb", kAboutWebCorner, QString::fromLatin1(kWebLabelText));

    pCopyright = MakeLabel(this, "pCopyright", kAboutCreditCorner, QString::fromLocal8Bit(kCreditText));

    pWebSite = MakeLabel(this, "pWebSite", kAboutWebSiteCorner, QString::fromLocal8Bit(kWebSiteText));
    QPalette blue = pWebSite->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    pWebSite->setPalette(blue);
    pWebSite->setCursor(Qt::PointingHandCursor);
    pWebSite->setLayoutDirection(Qt::LeftToRight);
    pWebSite->installEventFilter(this);

    pAppName = MakeLabel(this, "pAppName", kAboutAppNameCorner);
    pAppName->setFont(TahomaFont(kAppNameFontPixels));

    pBtnOk = new QPushButton(QString::fromLatin1(kOkButtonText), this);
    pBtnOk->setObjectName(QStringLiteral("pBtnOk"));
    pBtnOk->setGeometry(kAboutOkPlace.left, kAboutOkPlace.top, kAboutOkPlace.width, kAboutOkPlace.height);
    // It takes Enter while it has the focus, and it is the only control that can have it.
    pBtnOk->setAutoDefault(true);
    pBtnOk->setDefault(false);
    connect(pBtnOk, &QPushButton::clicked, this, &TpAbout::pBtnOkClick);

    pSeparator = new QFrame(this);
    pSeparator->setObjectName(QStringLiteral("pSeparator"));
    pSeparator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The etched line of the bevel, along its top.
    pSeparator->setGeometry(kAboutBevelPlace.left, kAboutBevelPlace.top, kAboutBevelPlace.width, 2);

    // Last in the constructor, because it uses pAppName and pIcon. If it throws, the failure is
    // shown and the window still exists.
    RunGuarded([this] { FormCreate(); });
}

void TpAbout::FormCreate()
{
    pAppName->setText(QString::fromLocal8Bit(kApplicationTitle));
    pAppName->adjustSize();
    // The style decides the icon's size, so the label is fitted to the pixmap afterwards and gives
    // up the size set in the constructor.
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    pIcon->setPixmap(QIcon(QStringLiteral(":/brimvale/brimvale.xpm")).pixmap(iconSize, iconSize));
    pIcon->adjustSize();
}

void TpAbout::showModal()
{
    if (m_lastPlace)
        move(*m_lastPlace);
    // With the focus on this auto-default button, Enter closes the window straight away.
    pBtnOk->setFocus();
    ModalSeam::exec(*this);
}

void TpAbout::hideEvent(QHideEvent *event)
{
    // pos() counts the window frame, as move() does, so the window does not creep by the frame's
    // width from one showing to the next.
    m_lastPlace = pos();
    QDialog::hideEvent(event);
}

bool TpAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != pWebSite)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        RunGuarded([this] { pWebSiteMouseEnter(); });
        break;
    case QEvent::Leave:
        RunGuarded([this] { pWebSiteMouseLeave(); });
        break;
    case QEvent::MouseButtonPress:
        // A press of another button clears the flag, so left down, right down, left up is no
        // click. The second press of a double click arrives as a different event type and leaves
        // the flag false: the address opens once.
        m_webPressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease: {
        // The label holds the mouse from press to release and gets the release even when it
        // happens elsewhere, hence the test against its rectangle.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click is a press and a release of the left button, both on the label.
        if (m_webPressed && mouse->button() == Qt::LeftButton && pWebSite->rect().contains(mouse->position().toPoint()))
            RunGuarded([this] { pWebSiteClick(); });
        m_webPressed = false;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TpAbout::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on this key; accepting the event also keeps it from going on
    // to the parent.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// fromUserInput() takes an address as a user would type it and supplies the scheme when there is
// none.
void TpAbout::pWebSiteClick()
{
    QCoreApplication::processEvents();
    // Whether the browser could be started is not reported; the window stays open.
    QDesktopServices::openUrl(QUrl::fromUserInput(pWebSite->text()));
}

void TpAbout::pWebSiteMouseEnter()
{
    QFont font = pWebSite->font();
    font.setUnderline(true);
    pWebSite->setFont(font);
}

void TpAbout::pWebSiteMouseLeave()
{
    QFont font = pWebSite->font();
    font.setUnderline(false);
    pWebSite->setFont(font);
}

void TpAbout::pBtnOkClick()
{
    // Closing only hides the dialog, which ends the modal loop and passes through hideEvent(); the
    // object stays for the next showing.
    close();
}

}  // namespace brimvale::gui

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

namespace brimvale::gui {

const char *const TpAbout::kCreditText = "Written by the Brimvale VFS Unpacker authors";
const char *const TpAbout::kWebSiteText = "https://forum.brimvale.example/";

namespace {

// Sizes and places at 96 dots per inch; the toolkit scales them on other screens.
constexpr int kClientWidth = 372;
constexpr int kClientHeight = 127;

QFont TahomaFont(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

QLabel *MakeLabel(QWidget *parent, const char *name, QPoint place, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(place);
    label->adjustSize();
    return label;
}

}  // namespace

TpAbout::TpAbout(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("pAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("About"));
    setFont(TahomaFont(11));
    setFixedSize(kClientWidth, kClientHeight);

    pIcon = MakeLabel(this, "pIcon", QPoint(16, 21));
    pIcon->resize(33, 33);

    pWeb = MakeLabel(this, "pWeb", QPoint(64, 56), QStringLiteral("Web :"));

    pCopyright = MakeLabel(this, "pCopyright", QPoint(64, 38), QString::fromLocal8Bit(kCreditText));

    pWebSite = MakeLabel(this, "pWebSite", QPoint(96, 56), QString::fromLocal8Bit(kWebSiteText));
    QPalette blue = pWebSite->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    pWebSite->setPalette(blue);
    pWebSite->setCursor(Qt::PointingHandCursor);
    pWebSite->setLayoutDirection(Qt::LeftToRight);
    pWebSite->installEventFilter(this);

    pAppName = MakeLabel(this, "pAppName", QPoint(63, 8));
    pAppName->setFont(TahomaFont(21));

    pBtnOk = new QPushButton(QStringLiteral("OK"), this);
    pBtnOk->setObjectName(QStringLiteral("pBtnOk"));
    pBtnOk->setGeometry(288, 96, 75, 25);
    // It takes Enter while it has the focus, and it is the only control that can have it.
    pBtnOk->setAutoDefault(true);
    pBtnOk->setDefault(false);
    connect(pBtnOk, &QPushButton::clicked, this, &TpAbout::pBtnOkClick);

    pSeparator = new QFrame(this);
    pSeparator->setObjectName(QStringLiteral("pSeparator"));
    pSeparator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    pSeparator->setGeometry(8, 88, 353, 2);  // the etched line of the 9-pixel bevel, along its top

    RunGuarded([this] { FormCreate(); });
}

void TpAbout::FormCreate()
{
    pAppName->setText(QString::fromLocal8Bit(kApplicationTitle));
    pAppName->adjustSize();
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    pIcon->setPixmap(QIcon(QStringLiteral(":/brimvale/brimvale.xpm")).pixmap(iconSize, iconSize));
    pIcon->adjustSize();
}

void TpAbout::showModal()
{
    if (m_lastPlace)
        move(*m_lastPlace);
    pBtnOk->setFocus();
    ModalSeam::exec(*this);
}

void TpAbout::hideEvent(QHideEvent *event)
{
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
        m_webPressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease: {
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
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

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
    close();
}

}  // namespace brimvale::gui

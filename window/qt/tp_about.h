// The About window: the program's name and icon, a credit line and a web address that opens in
// the browser.
#pragma once

#include <optional>

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QPushButton;

namespace brimvale::gui {

class TpAbout : public QDialog {
    Q_OBJECT
public:
    // Created hidden; `mainWindow` is the window it is centred over the first time it is shown.
    explicit TpAbout(QWidget *mainWindow);

    // Shows the window modally and returns once it is closed. The first showing is centred over
    // the main window; later ones come up where it was last.
    void showModal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Esc does nothing: the window has no cancel button.
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void pWebSiteClick();
    void pWebSiteMouseEnter();
    void pWebSiteMouseLeave();
    void pBtnOkClick();

private:
    void FormCreate();

    QLabel *pIcon = nullptr;
    QLabel *pWeb = nullptr;
    QLabel *pCopyright = nullptr;
    QLabel *pWebSite = nullptr;
    QLabel *pAppName = nullptr;
    QPushButton *pBtnOk = nullptr;
    QFrame *pSeparator = nullptr;

    bool m_webPressed = false;
    std::optional<QPoint> m_lastPlace;
};

}  // namespace brimvale::gui

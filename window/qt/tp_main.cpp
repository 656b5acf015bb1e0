#include "tp_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "general_error_handler.h"
#include "chosen_path.h"
#include "modal_seam.h"
#include "report_model.h"
#include "shown_text.h"
#include "tp_about.h"
#include "window_layout.h"
#include "window_texts.h"

namespace brimvale::gui {

namespace {

constexpr QRect ToolkitRect(const Place &place)
{
    return QRect(place.left, place.top, place.width, place.height);
}

QFont WindowFont()
{
    QFont font(QString::fromLatin1(kWindowFontFace));
    font.setPixelSize(kWindowFontPixels);
    return font;
}

// The toolkit reads "[*]" in a caption as the place of a modified mark and drops it; doubled,
// it stands for itself.
QString CaptionText(const std::string &text)
{
    QString caption = ShownText(text);
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return caption;
}

QString ToolkitPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// What the toolkit makes of a name when it lists a folder and hands the name back.
std::string ToolkitForm(const std::string &bytes)
{
    return QFile::encodeName(ToolkitPath(bytes)).toStdString();
}

// The path of a file that a drag names, as the system's bytes: the address keeps any byte that
// is no character of the toolkit's encoding percent-encoded, where decoding it would lose it.
// Another machine's file is no path here.
std::optional<std::string> LocalPath(const QUrl &url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

bool CarriesFiles(const QMimeData *dropped)
{
    if (dropped == nullptr || !dropped->hasUrls())
        return false;
    const QList<QUrl> urls = dropped->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool IsDragEvent(const QEvent *event)
{
    return event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop;
}

// Takes the drag as a copy, or failing that a link, of the file: never as a move, after which
// the file manager would remove the archive that was dropped.
bool AcceptAsCopy(QDropEvent *event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

}  // namespace

TpMain::TpMain(std::string programFolder, QWidget *parent)
    : QMainWindow(parent), m_steps(*this, std::move(programFolder))
{
    createComponents();
    RunGuarded([this] { m_steps.formCreate(); });
}

TpMain::~TpMain() = default;

void TpMain::createComponents()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFont(WindowFont());

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kMainClientWidth, kMainClientHeight - kStatusBarHeight);
    setCentralWidget(client);

    pBar = new QStatusBar(this);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setSizeGripEnabled(false);
    pBar->setFixedHeight(kStatusBarHeight);
    pBar->setFont(QApplication::font("QStatusBar"));
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto *panel = new QLabel(pBar);
        panel->setObjectName(QStringLiteral("pBarPanel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i] = panel;
    }
    pBar->installEventFilter(this);
    setStatusBar(pBar);

    pHashString = new QLineEdit(client);
    pHashString->setObjectName(QStringLiteral("pHashString"));
    pHashString->setGeometry(ToolkitRect(kHashStringPlace));
    // A file dragged onto the field is for the window, which opens it, not text to type in.
    pHashString->installEventFilter(this);
    connect(pHashString, &QLineEdit::textChanged, this, &TpMain::pHashStringChange);

    pStrHash = new QLineEdit(client);
    pStrHash->setObjectName(QStringLiteral("pStrHash"));
    pStrHash->setGeometry(ToolkitRect(kStrHashPlace));
    pStrHash->setReadOnly(true);

    m_reportRows = new ReportModel(this);
    pReport = new QTableView(client);
    pReport->setObjectName(QStringLiteral("pReport"));
    pReport->setGeometry(ToolkitRect(kReportPlace));
    pReport->setFont(WindowFont());
    pReport->setModel(m_reportRows);
    pReport->setShowGrid(true);
    pReport->setWordWrap(false);
    pReport->setSortingEnabled(false);
    pReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    pReport->setSelectionMode(QAbstractItemView::SingleSelection);
    pReport->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    pReport->setTabKeyNavigation(false);
    pReport->setCornerButtonEnabled(false);
    pReport->verticalHeader()->hide();
    // One height for every row lets the list place thousands of rows without measuring them.
    pReport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    pReport->verticalHeader()->setDefaultSectionSize(pReport->fontMetrics().height() + 4);
    QHeaderView *header = pReport->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < ReportModel::ColumnCount; ++column)
        header->resizeSection(column, kReportColumnWidths[static_cast<std::size_t>(column)]);
    // The selection is hidden while the list has no focus.
    QPalette palette = pReport->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    pReport->setPalette(palette);

    pMenu = menuBar();
    pMenu->setObjectName(QStringLiteral("pMenu"));
    File1 = pMenu->addMenu(QString::fromLatin1(kFileMenuText));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = File1->addAction(QString::fromLatin1(kOpenMenuText));
    Open1->setObjectName(QStringLiteral("Open1"));
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = File1->addAction(QString::fromLatin1(kExitMenuText));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Help1 = pMenu->addMenu(QString::fromLatin1(kHelpMenuText));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = Help1->addAction(QString::fromLatin1(kAboutMenuText));
    About1->setObjectName(QStringLiteral("About1"));
    for (QAction *action : {Open1, Exit1, About1})
        action->setMenuRole(QAction::NoRole);  // stay where they are on every system
    connect(Open1, &QAction::triggered, this, &TpMain::Open1Click);
    connect(Exit1, &QAction::triggered, this, &TpMain::Exit1Click);
    connect(About1, &QAction::triggered, this, &TpMain::About1Click);

    setAcceptDrops(true);

    setTabOrder(pHashString, pStrHash);
    setTabOrder(pStrHash, pReport);
    pHashString->setFocus();

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    placeStatusPanels();
}

void TpMain::placeStatusPanels()
{
    const auto spans = StatusPanelSpans(pBar->width());
    for (std::size_t i = 0; i < spans.size(); ++i)
        m_panels[i]->setGeometry(spans[i].left, 0, spans[i].width, pBar->height());
}

bool TpMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pBar && event->type() == QEvent::Resize)
        placeStatusPanels();
    // Ignored here, the drag goes on to the main window.
    if (watched == pHashString && IsDragEvent(event) && CarriesFiles(static_cast<QDropEvent *>(event)->mimeData())) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

std::optional<std::string> TpMain::droppedArchive(const QMimeData *dropped) const
{
    if (dropped == nullptr || !dropped->hasUrls() || !Open1->isEnabled() || QApplication::activeModalWidget())
        return std::nullopt;
    const QList<QUrl> urls = dropped->urls();
    if (urls.size() != 1)
        return std::nullopt;  // one archive at a time
    return LocalPath(urls.front());
}

void TpMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedArchive(event->mimeData()) || !AcceptAsCopy(event))
        event->ignore();
}

void TpMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedArchive(event->mimeData()) || !AcceptAsCopy(event))
        event->ignore();
}

// The drop is answered first, and the archive unpacked after: the program that the file came
// from waits for the answer, and a run takes as long as the archive needs.
void TpMain::dropEvent(QDropEvent *event)
{
    const std::optional<std::string> archive = droppedArchive(event->mimeData());
    if (!archive || !AcceptAsCopy(event)) {
        event->ignore();
        return;
    }
    openArchiveLater(*archive);
}

void TpMain::setCaption(const std::string &text)
{
    m_caption = text;
    if (m_progress.changed())
        showProgress();
}

void TpMain::setPanelText(StatusPanel panel, const std::string &text)
{
    m_panelTexts[static_cast<int>(panel)] = text;
    if (m_progress.changed())
        showProgress();
}

void TpMain::clearReport()
{
    m_reportRows->clear();
}

void TpMain::addReportRow(const std::string &name, const std::string &offset, const std::string &size)
{
    m_reportRows->append(name, offset, size);
    if (m_progress.changed())
        showProgress();
}

// How often this runs during a run is ProgressPause's to say: each change shown on its own
// would also lay the list out again.
void TpMain::showProgress()
{
    if (m_progress.pending()) {
        setWindowTitle(CaptionText(m_caption));
        for (int i = 0; i < kStatusPanelCount; ++i) {
            const QString text = ShownText(m_panelTexts[i]);
            if (m_panels[i]->text() != text)
                m_panels[i]->setText(text);
        }
        m_reportRows->publish();
    }
    m_progress.shown(ProgressPause::Clock::now());
}

QFileDialog &TpMain::openDialog()
{
    // Made on first use: setting up a file dialog costs more than the rest of the window.
    if (!OD) {
        OD = new QFileDialog(this, QString::fromLatin1(kOpenDialogTitle));
        OD->setObjectName(QStringLiteral("OD"));
        OD->setAcceptMode(QFileDialog::AcceptOpen);
        // The chosen file need not exist: a typed name of a missing file is returned, and
        // opening it is what fails.
        OD->setFileMode(QFileDialog::AnyFile);
        OD->setOption(QFileDialog::HideNameFilterDetails);
        // Archive names are matched in any case, as on a file system that folds case.
        OD->setNameFilter(QString::fromLatin1(kArchiveFilterName) + QStringLiteral(" (*.[vV][fF][sS])"));
    }
    return *OD;
}

std::optional<std::string> TpMain::runOpenDialog(const std::string &initialFolder)
{
    showProgress();
    openDialog();
    // The dialog cannot list a folder whose name it cannot decode; it starts as near as it can.
    OD->setDirectory(ToolkitPath(ShowableFolder(initialFolder, ToolkitForm)));
    // The last choice goes in whole: a bare name would be taken in the initial folder, and
    // accepting the dialog as it comes up would open another archive that has the same name.
    const QString lastChosen = ToolkitPath(m_lastChosenFile);
    if (!m_lastChosenFile.empty())
        OD->selectFile(lastChosen);
    const std::optional<QString> chosen = ModalSeam::chooseFile(*OD);
    if (!chosen)
        return std::nullopt;
    // The same choice again keeps its bytes; another one gets back the bytes of any name that the
    // toolkit could not decode.
    if (m_lastChosenFile.empty() || *chosen != lastChosen)
        m_lastChosenFile = ChosenPathBytes(QFile::encodeName(*chosen).toStdString(), ToolkitForm);
    return m_lastChosenFile;
}

void TpMain::showMessageBox(const std::string &text, const std::string &title, MessageIcon icon)
{
    showProgress();
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information, ShownText(title),
                    ShownText(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    ModalSeam::exec(box);
}

void TpMain::setOpenEnabled(bool enabled)
{
    Open1->setEnabled(enabled);
    // Open is disabled exactly while a run goes on.
    m_progress.setRunGoesOn(!enabled);
    if (enabled)
        showProgress();
}

void TpMain::processEvents()
{
    if (m_progress.due(ProgressPause::Clock::now()))
        showProgress();
    QCoreApplication::processEvents();
}

void TpMain::endProgram()
{
    emit endingProgram();
    // Queued, so that the loop ends only once control is back in it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TpMain::closeEvent(QCloseEvent *event)
{
    bool mayClose = true;
    RunGuarded([&] { mayClose = m_steps.exit1Click(); });
    event->setAccepted(mayClose);
}

void TpMain::Open1Click()
{
    RunGuarded([this] { m_steps.open1Click(); });
    m_steps.commandOver();
}

void TpMain::openArchiveLater(const std::string &path)
{
    QMetaObject::invokeMethod(this, [this, path] { openArchive(path); }, Qt::QueuedConnection);
}

void TpMain::openArchive(const std::string &path)
{
    RunGuarded([&] { m_steps.openArchive(path); });
    m_steps.commandOver();
}

void TpMain::Exit1Click()
{
    RunGuarded([this] { m_steps.exit1Click(); });
}

void TpMain::About1Click()
{
    showProgress();
    if (m_about)
        RunGuarded([this] { m_about->showModal(); });
}

void TpMain::pHashStringChange(const QString &text)
{
    RunGuarded([&] { pStrHash->setText(QString::fromLocal8Bit(HashFieldText(text.toLocal8Bit().toStdString()))); });
}

}  // namespace brimvale::gui

#include "app/release_main.h"

#include "app/analysis_run.h"
#include "app/dialog_filters.h"
#include "app/file_line_view.h"
#include "app/qt_services.h"
#include "app/repair_compare.h"
#include "app/report_saving.h"
#include "app/scan_progress.h"
#include "engine/base/text.h"
#include "report/file_report.h"
#include "report/output.h"
#include "report/problem_text.h"
#include "settings/desktop_state.h"
#include "settings/system_launcher.h"
#include "ui_text/about_window.h"
#include "ui_text/fonts.h"
#include "ui_text/texts.h"
#include "ui_text/tip_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <set>
#include <utility>

namespace app {
namespace {

// The window was laid out in twips; at 96 dots per inch 15 twips make one pixel.
constexpr int Px(int twips)
{
    return twips / 15;
}

constexpr std::int32_t kSaveTextTitle = 201;
constexpr std::int32_t kSaveTextFilters = 202;
constexpr std::int32_t kOpenFilters = kOpenFiltersText;
constexpr std::int32_t kAnalysisCaption = 600;
constexpr std::int32_t kRecentFilesMenu = 9117;
// Said when Save Configuration could not store every option.
constexpr std::int32_t kConfigurationNotSavedText = 9125;
// Said when the file on view changed since its analysis.
constexpr std::int32_t kFileChangedText = 9126;
constexpr std::int32_t kCursorPlaceText = 9170;
constexpr std::int32_t kCancelledText = 9176;
constexpr std::int32_t kCancelText = 9177;
constexpr std::int32_t kAnalysingText = 9178;
constexpr std::int32_t kErrorsText = 9179;
constexpr std::int32_t kWarningsText = 9180;
constexpr std::int32_t kNoticesText = 9181;
constexpr std::int32_t kFilterText = 9182;
constexpr std::int32_t kOpenMendedText = 9184;
constexpr std::int32_t kMendedText = 9185;
constexpr int kFindingMendedRole = Qt::UserRole + 5;
constexpr std::int32_t kConfigurationSavedText = 9186;
constexpr std::int32_t kReportSavedText = 9187;

// The columns of a card, which the file's lines show whole at the window's first size.
constexpr int kCardColumns = 80;

// A window size made to fit the screen's free area, the window's frame included: a size stored
// on a larger screen, or a default wider than a small screen, never puts the status bar or the
// window's edges out of reach.
QSize FittedToScreen(QSize size, const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return size;
    const QSize room = screen->availableGeometry().size();
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int frame = 2 * window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    return {std::clamp(size.width(), 1, std::max(1, room.width() - frame)),
            std::clamp(size.height(), 1, std::max(1, room.height() - title - frame))};
}

QAction* NewAction(QObject* owner, const char* name, const QString& designText)
{
    auto* action = new QAction(designText, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void FillDefaults(DesktopServices& services)
{
    if (!services.Registry)
        services.Registry = settings::MakeUserRegistry();
    if (!services.Messages)
        services.Messages = std::make_unique<QtMessageBoxes>();
    if (!services.Launcher)
        services.Launcher = settings::MakeSystemLauncher();
    if (!services.Folders)
        services.Folders = MakeSystemFolders();
    if (!services.Dialogs)
        services.Dialogs = std::make_unique<QtFileDialogs>();
    if (!services.LoadText)
        services.LoadText = [](std::int32_t number) { return ui_text::LoadText(number); };
    if (!services.Exists)
        services.Exists = FileExists;
}

QString DecodedName(std::string_view name)
{
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

QString FileLabel(const std::string& path)
{
    return DecodedName(engine::FileNameOfPath(path));
}

// Paths and names in messages and the status line, in the file system's encoding.
std::string DisplayName(std::string_view name)
{
    return DecodedName(name).toStdString();
}

} // namespace

ReleaseMain::ReleaseMain(std::string commandText, DesktopServices services, QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services))
{
    FillDefaults(m_services);
    if (auto* dialogs = dynamic_cast<QtFileDialogs*>(m_services.Dialogs.get()))
        dialogs->SetParent(this);
    setObjectName(QStringLiteral("ReleaseMain"));
    setWindowTitle(QStringLiteral("Form1"));
    m_icon = ProgramIcon();
    m_images = LoadTreeImages();
    setWindowIcon(m_icon);
    setAcceptDrops(true);

    CreateActions();
    CreateMenus();
    CreateViews();
    // The design client area, 8445 by 8790 twips, between the menu bar and the status bar, with
    // room for a whole card of the file's lines beside the tree; or the size the user left it
    // at. Either is fitted to the screen.
    QSize size(Px(8445) + m_splitter->handleWidth() + m_lineView->WidthForColumns(kCardColumns),
               Px(8790) + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    const settings::WindowLayout layout = settings::LoadWindowLayout(*m_services.Registry);
    if (layout.Width != 0 && layout.Height != 0)
        size = QSize(layout.Width, layout.Height);
    resize(FittedToScreen(size, *this));
    // The splitter's share of the width, as left; or its place in pixels, as stored before
    // shares were; or the tree's design width.
    m_pendingShare = layout.SplitterShare;
    m_pendingSplitter = layout.SplitterPosition != 0 ? layout.SplitterPosition : Px(8445);
    m_recentFiles = settings::LoadRecentFiles(*m_services.Registry);
    m_mainTarget.Reset(this);

    StartupContext context{m_state,
                           m_options,
                           *m_services.Registry,
                           *m_services.Messages,
                           *m_services.Launcher,
                           *this,
                           *m_services.Folders,
                           m_services.LoadText,
                           std::move(commandText)};
    context.Exists = m_services.Exists;
    context.ShowName = DisplayName;
    context.ProgressFor = [](const std::string& path) -> ScanProgress {
        // The window is not shown yet: the dialog stands on its own.
        auto indicator = std::make_shared<ScanProgressIndicator>(nullptr, FileLabel(path));
        return [indicator](std::uint64_t done, std::uint64_t total) {
            indicator->Report(done, total);
        };
    };
    m_startup = RunStartup(context);
    for (const StartupFailure& failure : m_startup.Failures) {
        qWarning("brevantix: start-up, %s: %s", failure.Step.c_str(), failure.What.c_str());
    }
    if (!m_ended && m_startup.Status) {
        const report::AnalysisStatus& status = *m_startup.Status;
        ShowAnalysisStatus(status);
        if (status.WentAhead) {
            ShowFileLines(status.Fate == engine::CopyFate::Replaced ? status.BackupPath
                                                                    : m_startup.AnalysedPath,
                          LineEndRuleOf(m_startup.Findings));
            RememberFile(m_startup.AnalysedPath);
        }
    }
    KeepShownCheck(m_startup.Check);
    RefreshRecentMenu();
}

ReleaseMain::~ReleaseMain()
{
    delete m_about.data();
}

void ReleaseMain::CreateActions()
{
    // Design texts; ApplyInterfaceTexts replaces them at start-up.
    m_mnuOpen = NewAction(this, "mnuOpen", QStringLiteral("&Ouvrir Fichier"));
    m_separator = NewAction(this, "Separateur01", QString());
    m_separator->setSeparator(true);
    m_mnuSave = NewAction(this, "mnuSave", QStringLiteral("Sauve Texte"));
    m_mnuSave->setVisible(false);
    m_mnuSaveReport =
        NewAction(this, "mnuSaveReport", QStringLiteral("Enregistrer le rapport &sous\u2026"));
    m_mnuSaveReport->setEnabled(false);
    m_mnuConfig = NewAction(this, "mnuConfig", QStringLiteral("Sauver &Config"));
    // The mended copy of the file on view, analysed as a file of its own.
    m_mnuOpenMended =
        NewAction(this, "mnuOpenMended",
                  QString::fromStdString(Text(kOpenMendedText).value_or("Open &Mended Copy")));
    m_mnuOpenMended->setEnabled(false);
    connect(m_mnuOpenMended, &QAction::triggered, this, [this] {
        if (!m_mendedCopy.empty())
            OpenFile(std::string(m_mendedCopy));
    });
    m_mnuExit = NewAction(this, "mnuExit", QStringLiteral("&Fin"));
    m_mnuOption = NewAction(this, "mnuOption", QStringLiteral("&&Visu Option"));
    m_mnuVisuVersion = NewAction(this, "mnuVisuVersion", QStringLiteral("Voir &Analyse"));
    m_mnuAbout = NewAction(this, "mnuAbout", QStringLiteral("&About"));
    // The platform's own keys for these commands (on Linux Ctrl+O, Ctrl+Q and F1).
    m_mnuOpen->setShortcuts(QKeySequence::Open);
    m_mnuExit->setShortcuts(QKeySequence::Quit);
    m_mnuAbout->setShortcuts(QKeySequence::HelpContents);
    // Save As has a key only where the desktop's theme gives one (GNOME, KDE): on a bare X
    // server or another desktop, Ctrl+Shift+S is given explicitly, first, so the menu shows it.
    QList<QKeySequence> saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
    const QKeySequence saveAsKey(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    saveAs.removeAll(saveAsKey);
    saveAs.prepend(saveAsKey);
    m_mnuSaveReport->setShortcuts(saveAs);
    // From finding to finding, with the keys editors and compilers' front ends use for it.
    m_nextFinding = NewAction(this, "actNextFinding", QStringLiteral("Next finding"));
    m_nextFinding->setShortcut(QKeySequence(Qt::Key_F8));
    m_previousFinding = NewAction(this, "actPreviousFinding", QStringLiteral("Previous finding"));
    m_previousFinding->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    addAction(m_nextFinding);
    addAction(m_previousFinding);
    connect(m_nextFinding, &QAction::triggered, this, &ReleaseMain::NextFindingCommand);
    connect(m_previousFinding, &QAction::triggered, this, &ReleaseMain::PreviousFindingCommand);
    // F5 analyses the last file again (once it changed, say).
    m_analyseAgain = NewAction(this, "actAnalyseAgain", QStringLiteral("Analyse again"));
    m_analyseAgain->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(m_analyseAgain);
    connect(m_analyseAgain, &QAction::triggered, this, [this] {
        const std::string path = m_shownCheck ? m_shownCheck->Path : m_lastFileName;
        if (!path.empty())
            OpenFile(path);
    });

    connect(m_mnuOpen, &QAction::triggered, this, &ReleaseMain::OpenCommand);
    connect(m_mnuSave, &QAction::triggered, this, &ReleaseMain::SaveTextCommand);
    connect(m_mnuSaveReport, &QAction::triggered, this, &ReleaseMain::SaveReportCommand);
    connect(m_mnuConfig, &QAction::triggered, this, &ReleaseMain::SaveConfigurationCommand);
    connect(m_mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(m_mnuOption, &QAction::triggered, this, &ReleaseMain::ShowOptionsView);
    connect(m_mnuVisuVersion, &QAction::triggered, this, &ReleaseMain::ShowAnalysisView);
    connect(m_mnuAbout, &QAction::triggered, this, &ReleaseMain::ShowAbout);
}

void ReleaseMain::CreateMenus()
{
    m_mnuFichier = menuBar()->addMenu(QStringLiteral("&Fichier"));
    m_mnuFichier->setObjectName(QStringLiteral("mnuFichier"));
    m_mnuFichier->addAction(m_mnuOpen);
    m_mnuRecent = new QMenu(QStringLiteral("&Recent Files"), m_mnuFichier);
    m_mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    m_mnuFichier->addMenu(m_mnuRecent);
    m_mnuFichier->addAction(m_mnuOpenMended);
    connect(m_mnuRecent, &QMenu::aboutToShow, this, &ReleaseMain::RefreshRecentMenu);
    m_mnuFichier->addAction(m_separator);
    // The commands that keep what the window shows come here, after the separator.
    m_mnuFichier->addAction(m_mnuSave);
    m_mnuFichier->addAction(m_mnuSaveReport);
    m_mnuFichier->addAction(m_mnuConfig);
    m_mnuFichier->addAction(m_mnuExit);

    m_mnuVisuOption = menuBar()->addMenu(QStringLiteral("&Options"));
    m_mnuVisuOption->setObjectName(QStringLiteral("mnuVisuOption"));
    m_mnuVisuOption->addAction(m_mnuOption);
    m_mnuVisuOption->addAction(m_mnuVisuVersion);

    menuBar()->addAction(m_mnuAbout);
}

void ReleaseMain::CreateViews()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->installEventFilter(this);
    setCentralWidget(m_client);

    m_frameOption = new QGroupBox(QStringLiteral("Options"), m_client);
    m_frameOption->setObjectName(QStringLiteral("FrameOption"));
    m_frameOption->setGeometry(Px(4920), Px(3000), Px(7215), Px(8535));
    // Top to bottom: CheckCopieFichier, CheckClose, CheckConvertUnix2Dos, at their design
    // places, then the box to repair the structure; a box is widened where its caption would
    // otherwise be cut.
    const struct
    {
        const char* Name;
        const char* DesignText;
        int Top;
    } boxes[] = {
        {"CheckCopieFichier", "Copier Fichier", 360},
        {"CheckClose", "Fermer Brevantix Automatiquement", 720},
        {"CheckConvertUnix2Dos", "Conversion Unix vers DOS", 1080},
        {"CheckRepairStructure", "Réparer la structure", 1440},
    };
    for (const auto& design : boxes) {
        auto* box = new QCheckBox(QString::fromUtf8(design.DesignText), m_frameOption);
        box->setObjectName(QString::fromLatin1(design.Name));
        box->move(Px(240), Px(design.Top));
        box->resize(Px(3255), Px(255));
        // A box ticked takes effect at once, for this run; Save Configuration stores it.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_settingBoxes)
                TakeOptionBoxes();
        });
    }
    m_frameOption->hide();

    // The tree keeps its place on the left; the file's lines stand beside it.
    m_splitter = new QSplitter(Qt::Horizontal, m_client);
    m_splitter->setObjectName(QStringLiteral("AnalysisSplitter"));
    m_splitter->setChildrenCollapsible(false);
    // Over the tree, the findings' filter: a button for each severity and a search box.
    auto* findingsPane = new QWidget(m_splitter);
    findingsPane->setObjectName(QStringLiteral("FindingsPane"));
    auto* paneLayout = new QVBoxLayout(findingsPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(2);
    auto* filterLayout = new QHBoxLayout();
    filterLayout->setSpacing(2);
    const auto severityButton = [&](const char* name, QStyle::StandardPixmap image,
                                    std::int32_t text) {
        auto* button = new QToolButton(findingsPane);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setChecked(true);
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(image));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(QString::fromStdString(Text(text).value_or(std::string())));
        connect(button, &QToolButton::toggled, this, [this] { ApplyFindingFilter(); });
        filterLayout->addWidget(button);
        return button;
    };
    m_showErrors = severityButton("ShowErrors", QStyle::SP_MessageBoxCritical, kErrorsText);
    m_showWarnings = severityButton("ShowWarnings", QStyle::SP_MessageBoxWarning, kWarningsText);
    m_showNotices = severityButton("ShowNotices", QStyle::SP_MessageBoxInformation, kNoticesText);
    m_findingFilter = new QLineEdit(findingsPane);
    m_findingFilter->setObjectName(QStringLiteral("FindingFilter"));
    m_findingFilter->setClearButtonEnabled(true);
    m_findingFilter->setPlaceholderText(
        QString::fromStdString(Text(kFilterText).value_or(std::string())));
    connect(m_findingFilter, &QLineEdit::textChanged, this, [this] { ApplyFindingFilter(); });
    filterLayout->addWidget(m_findingFilter, 1);
    paneLayout->addLayout(filterLayout);
    m_treeView = new QTreeWidget(findingsPane);
    m_treeView->setObjectName(QStringLiteral("TreeView1"));
    PrepareTreeWidget(*m_treeView);
    m_treeView->installEventFilter(this);
    paneLayout->addWidget(m_treeView, 1);
    // Beside it the file's lines, and under them a chosen repair's line before and after.
    auto* linesPane = new QWidget(m_splitter);
    linesPane->setObjectName(QStringLiteral("LinesPane"));
    auto* linesLayout = new QVBoxLayout(linesPane);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    m_lineView = new FileLineView(m_services.LoadText, linesPane);
    m_repairCompare = new RepairCompare(m_services.LoadText, linesPane);
    m_repairCompare->hide();
    linesLayout->addWidget(m_lineView, 1);
    linesLayout->addWidget(m_repairCompare);
    m_splitter->addWidget(findingsPane);
    m_splitter->addWidget(linesPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setGeometry(Px(360), Px(720), Px(4455), Px(6615));
    connect(m_treeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowNodeOfItem(current); });
    // Enter (or a double click) on a finding shows it again, should the view have moved.
    connect(m_treeView, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ShowNodeOfItem(item); });

    m_textDos = new QPlainTextEdit(m_client);
    m_textDos->setObjectName(QStringLiteral("TextDos"));
    m_textDos->setReadOnly(true);
    m_textDos->setFont(ui_text::FixedPitchFont(QStringLiteral("Terminal"), 9));
    m_textDos->setGeometry(Px(2040), Px(2880), Px(7335), Px(3375));
    m_textDos->hide();

    // One line about the last analysis under the views. A long line is cut at the window's edge
    // rather than widening it; its tooltip holds it whole.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("StatusLine"));
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addPermanentWidget(m_statusLine, 1);
    // Which finding is shown, of how many.
    m_findingPosition = new QLabel(this);
    m_findingPosition->setObjectName(QStringLiteral("FindingPosition"));
    m_findingPosition->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(m_findingPosition);
    // The line and column of the cursor in the file's view.
    m_cursorPlace = new QLabel(this);
    m_cursorPlace->setObjectName(QStringLiteral("CursorPlace"));
    m_cursorPlace->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(m_cursorPlace);
    connect(m_lineView, &FileLineView::CursorMoved, this, [this](quint64 line, quint32 column) {
        const auto text = line == 0 ? std::nullopt : Text(kCursorPlaceText);
        m_cursorPlace->setText(text ? QString::fromStdString(ui_text::FillPlaceholders(
                                          *text, {std::to_string(line), std::to_string(column)}))
                                    : QString());
    });
    // A file changed since its analysis: the status line says so, as the view does.
    connect(m_lineView, &FileLineView::FileChanged, this, [this] {
        const QString line = QString::fromStdString(Text(kFileChangedText).value_or(std::string()));
        m_statusLine->setText(line);
        m_statusLine->setToolTip(line);
        m_findingPosition->clear();
    });
}

QCheckBox* ReleaseMain::OptionBox(std::string_view name) const
{
    return m_frameOption->findChild<QCheckBox*>(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

std::optional<std::string> ReleaseMain::Text(std::int32_t number) const
{
    return m_services.LoadText(number);
}

ui_text::AboutWindow* ReleaseMain::About() const
{
    return m_about.data();
}

ui_text::TipWindow* ReleaseMain::Tip() const
{
    return m_tip.get();
}

void ReleaseMain::SetOptionBoxes(const std::array<int, settings::kOptionCount>& values)
{
    m_settingBoxes = true;
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        if (QCheckBox* box = OptionBox(settings::kOptionTable[i].checkBox))
            box->setCheckState(values[i] != 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_settingBoxes = false;
}

std::optional<std::string> ReleaseMain::ApplyInterfaceTexts()
{
    const std::optional<std::string> failure =
        ui_text::ApplyInterfaceTexts(*this, m_services.LoadText, m_state);
    if (const auto recent = Text(kRecentFilesMenu))
        m_mnuRecent->setTitle(QString::fromStdString(*recent));
    if (const auto saveReport = Text(kSaveReportMenuText))
        m_mnuSaveReport->setText(QString::fromStdString(*saveReport));
    // Qt sizes a box to its design text; keep every caption whole.
    for (const auto& entry : settings::kOptionTable) {
        if (QCheckBox* box = OptionBox(entry.checkBox))
            box->resize(std::max(Px(3255), box->sizeHint().width()),
                        std::max(Px(255), box->sizeHint().height()));
    }
    return failure;
}

ui_text::TextTarget* ReleaseMain::Window(ui_text::TextWindow window)
{
    switch (window) {
    case ui_text::TextWindow::ReleaseMain:
        return &m_mainTarget;
    case ui_text::TextWindow::frmAbout:
        if (m_about.isNull())
            m_about = new ui_text::AboutWindow(m_services.LoadText, m_icon);
        m_aboutTarget.Reset(m_about.data());
        return &m_aboutTarget;
    case ui_text::TextWindow::frmTip:
        if (!m_tip)
            m_tip = std::make_unique<ui_text::TipWindow>(m_icon);
        m_tipTarget.Reset(m_tip.get());
        return &m_tipTarget;
    }
    return nullptr;
}

void ReleaseMain::SetWindowState(WindowState state)
{
    // Before the window is first shown the state has nothing to show: setting it would create
    // the native window, and on X11 setting it back from minimised maps that window, so that an
    // empty main window would stand behind the unattended run's message.
    if (!isVisible())
        return;
    if (state == WindowState::Minimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    else
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

void ReleaseMain::EndProgram()
{
    m_ended = true;
    delete m_about.data();
    m_tip.reset();
    // Outside the event loop (the unattended run, before the window is shown) there is nothing
    // to leave: main() sees HasEnded() and returns.
    QCoreApplication::quit();
}

int ReleaseMain::ExitStatus() const
{
    return m_startup.Ended ? m_startup.ExitStatus : kExitSound;
}

void ReleaseMain::closeEvent(QCloseEvent* event)
{
    // Closing during a scan cancels it; the window closes once the scan has stopped.
    if (m_busy) {
        m_cancelScan = true;
        m_closeAfterScan = true;
        event->ignore();
        return;
    }
    // Closing can't be refused. Of a window that was on the screen, its size and the
    // splitter's place are kept for the next start; nothing else is saved on the way out.
    event->accept();
    if (isVisible()) {
        const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
        // The splitter as a share of the width, unless it was never laid out (the stored share
        // stays then).
        int share = 0;
        const QList<int> parts = m_splitter->sizes();
        if (m_pendingShare == 0 && m_pendingSplitter == 0 && parts.size() == 2 &&
            parts[0] + parts[1] > 0) {
            const long long whole = parts[0] + parts[1];
            share = static_cast<int>(std::clamp(
                (static_cast<long long>(parts[0]) * settings::kSplitterShareWhole + whole / 2) /
                    whole,
                1LL, settings::kSplitterShareWhole - 1LL));
        }
        settings::SaveWindowLayout(*m_services.Registry, {size.width(), size.height(), 0, share});
    }
    EndProgram();
}

bool ReleaseMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        LayoutViews(m_client->width(), m_client->height());
    // Ctrl+C in the tree copies the node in the form of CopyNodeCommand.
    if (watched == m_treeView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopyNodeCommand();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ReleaseMain::LayoutViews(int width, int height)
{
    m_splitter->setGeometry(0, 0, width, height);
    m_textDos->setGeometry(0, 0, width, height);
    m_frameOption->setGeometry(0, 0, width, height);
    // The splitter's place, stored or by design, once the area has its first real size; the
    // file's view keeps at least a little room.
    if ((m_pendingShare != 0 || m_pendingSplitter != 0) && width > 1) {
        const int room = width - m_splitter->handleWidth();
        const int wanted = m_pendingShare != 0
                               ? static_cast<int>((static_cast<long long>(room) * m_pendingShare +
                                                   settings::kSplitterShareWhole / 2) /
                                                  settings::kSplitterShareWhole)
                               : m_pendingSplitter;
        const int tree = std::clamp(wanted, 1, std::max(1, room - 40));
        m_splitter->setSizes({tree, std::max(1, room - tree)});
        m_pendingShare = 0;
        m_pendingSplitter = 0;
    }
}

void ReleaseMain::ShowAnalysisTree(const engine::AnalysisResult& result,
                                   const engine::FindingList& findings,
                                   const engine::FindingList& repairs)
{
    if (const auto caption = Text(kAnalysisCaption)) {
        QString title = QString::fromStdString(*caption);
        // A name with an LF in it stays on the title's one line.
        if (!result.FileName.empty())
            title += QStringLiteral(" \u2014 ") +
                     QString::fromStdString(report::VisibleText(DisplayName(result.FileName)));
        setWindowTitle(title);
    }
    m_lineView->SetFile({}, LineEndRule::CarriageReturn);
    m_repairCompare->hide();
    m_linesFile.clear();
    m_findingItems.clear();
    m_findingPosition->clear();
    const auto nodes =
        report::BuildAnalysisTree(result, m_state, m_services.LoadText, &findings,
                                  report::WordFindingsWith(m_services.LoadText), &repairs,
                                  report::WordRepairsWith(m_services.LoadText));
    FillTreeWidget(*m_treeView, nodes, m_images);
    // The findings that made it into the tree, in file order.
    for (QTreeWidgetItemIterator it(m_treeView); *it != nullptr; ++it) {
        if (FindingOfItem(**it))
            m_findingItems.insert((*it)->data(0, kNodeKeyRole).toString(), *it);
    }
    // F8 goes from finding to finding; a repair's node shows its line when selected but is
    // not one of the file's findings.
    std::vector<report::TreeNode> shown;
    for (const report::TreeNode& node : nodes) {
        if (node.Finding && !node.Finding->Code.starts_with("repaired-") &&
            m_findingItems.contains(QString::fromStdString(node.Key)))
            shown.push_back(node);
    }
    // Errors first, then warnings, then notices, as the filter lets them be seen.
    m_findingOrder = FindingOrder(shown, true);
    // The findings that a repair mended in the copy: marked, their tooltip saying so.
    std::set<std::pair<std::string, std::uint64_t>> mended;
    for (const report::TreeNode& node : nodes) {
        if (node.Finding && node.Finding->Code.starts_with("repaired-"))
            mended.emplace(node.Finding->Code.substr(9), node.Finding->Line);
    }
    const QString mendedWord = QString::fromStdString(Text(kMendedText).value_or(std::string()));
    for (QTreeWidgetItem* item : std::as_const(m_findingItems)) {
        const auto place = FindingOfItem(*item);
        const bool wasMended = place && mended.contains({place->Code, place->Line});
        item->setData(0, kFindingMendedRole, wasMended);
        if (wasMended) {
            item->setForeground(0, QColor(0, 110, 0));
            item->setToolTip(0, item->text(0) + QStringLiteral(" — ") + mendedWord);
        }
    }
    for (QTreeWidgetItem* item : std::as_const(m_findingItems)) {
        const auto severity =
            SeverityOfCode(item->data(0, kFindingCodeRole).toString().toStdString());
        if (severity)
            item->setIcon(0, style()->standardIcon(*severity == engine::Severity::Error
                                                       ? QStyle::SP_MessageBoxCritical
                                                   : *severity == engine::Severity::Warning
                                                       ? QStyle::SP_MessageBoxWarning
                                                       : QStyle::SP_MessageBoxInformation));
    }
    ApplyFindingFilter();
}

void ReleaseMain::ShowFileLines(const std::string& path, LineEndRule rule)
{
    m_linesFile = path;
    m_linesRule = rule;
    m_lineView->SetFile(path, rule);
    m_lineView->ShowLine(0, 0);
}

void ReleaseMain::ShowNodeOfItem(QTreeWidgetItem* item)
{
    const auto place = item != nullptr ? FindingOfItem(*item) : std::nullopt;
    // A repair: its line as it was over the line in the mended copy.
    if (place && place->Code.starts_with("repaired-") && !m_mendedCopy.empty() &&
        !m_linesFile.empty()) {
        m_repairCompare->show();
        m_repairCompare->Compare(m_linesFile, m_linesRule, m_mendedCopy, place->Line);
    } else {
        m_repairCompare->hide();
    }
    if (!place) {
        m_findingPosition->clear();
        return;
    }
    m_lineView->ShowLine(place->Line, place->Column);
    const auto position =
        m_findingOrder.PositionOf(item->data(0, kNodeKeyRole).toString().toStdString());
    const auto text =
        position ? FindingPositionText(*position, m_findingOrder.Size(), m_services.LoadText)
                 : std::nullopt;
    m_findingPosition->setText(QString::fromStdString(text.value_or(std::string())));
}

void ReleaseMain::GoToFinding(std::size_t position)
{
    QTreeWidgetItem* item =
        m_findingItems.value(QString::fromStdString(m_findingOrder.At(position).Key), nullptr);
    if (item == nullptr)
        return;
    ShowAnalysisView();
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
    const bool already = m_treeView->currentItem() == item;
    m_treeView->setCurrentItem(item);
    m_treeView->scrollToItem(item);
    if (already)
        ShowNodeOfItem(item);
}

void ReleaseMain::NextFindingCommand()
{
    const QTreeWidgetItem* current = m_treeView->currentItem();
    auto from =
        current ? m_findingOrder.PositionOf(current->data(0, kNodeKeyRole).toString().toStdString())
                : std::nullopt;
    for (std::size_t tries = 0; tries < m_findingOrder.Size(); ++tries) {
        const auto next = m_findingOrder.Next(from);
        if (!next)
            return;
        if (FindingShown(*next)) {
            GoToFinding(*next);
            return;
        }
        from = next;
    }
}

bool ReleaseMain::FindingShown(std::size_t position) const
{
    const QTreeWidgetItem* item =
        m_findingItems.value(QString::fromStdString(m_findingOrder.At(position).Key), nullptr);
    return item != nullptr && !item->isHidden();
}

void ReleaseMain::ApplyFindingFilter()
{
    const QString search = m_findingFilter->text().trimmed();
    for (QTreeWidgetItem* item : std::as_const(m_findingItems)) {
        const QString code = item->data(0, kFindingCodeRole).toString();
        const auto severity = SeverityOfCode(code.toStdString());
        bool shown = !severity || (*severity == engine::Severity::Error     ? m_showErrors
                                   : *severity == engine::Severity::Warning ? m_showWarnings
                                                                            : m_showNotices)
                                      ->isChecked();
        if (shown && !search.isEmpty())
            shown = item->text(0).contains(search, Qt::CaseInsensitive) ||
                    code.contains(search, Qt::CaseInsensitive);
        item->setHidden(!shown);
    }
}

void ReleaseMain::PreviousFindingCommand()
{
    const QTreeWidgetItem* current = m_treeView->currentItem();
    auto from =
        current ? m_findingOrder.PositionOf(current->data(0, kNodeKeyRole).toString().toStdString())
                : std::nullopt;
    for (std::size_t tries = 0; tries < m_findingOrder.Size(); ++tries) {
        const auto previous = m_findingOrder.Previous(from);
        if (!previous)
            return;
        if (FindingShown(*previous)) {
            GoToFinding(*previous);
            return;
        }
        from = previous;
    }
}

void ReleaseMain::CopyNodeCommand()
{
    const QTreeWidgetItem* item = m_treeView->currentItem();
    if (item == nullptr)
        return;
    const auto place = FindingOfItem(*item);
    const QString text =
        place ? QString::fromStdString(FindingReference(DisplayName(m_linesFile), *place))
              : item->text(0);
    QGuiApplication::clipboard()->setText(text);
}

void ReleaseMain::RememberFile(const std::string& path)
{
    if (path.empty())
        return;
    const std::string absolute =
        QFile::encodeName(QFileInfo(DecodedName(path)).absoluteFilePath()).toStdString();
    m_recentFiles = settings::WithRecentFile(m_recentFiles, absolute);
    settings::SaveRecentFiles(*m_services.Registry, m_recentFiles);
    RefreshRecentMenu();
}

void ReleaseMain::RefreshRecentMenu()
{
    const auto kept = settings::WithoutGoneFiles(m_recentFiles, m_services.Exists);
    if (kept != m_recentFiles) {
        m_recentFiles = kept;
        settings::SaveRecentFiles(*m_services.Registry, m_recentFiles);
    }
    m_mnuRecent->clear();
    for (std::size_t i = 0; i < m_recentFiles.size(); ++i) {
        QString shown = DecodedName(m_recentFiles[i]);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_mnuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        action->setObjectName(QStringLiteral("mnuRecentFile%1").arg(i + 1));
        const std::string path = m_recentFiles[i];
        connect(action, &QAction::triggered, this, [this, path] {
            m_lastFileName = path;
            OpenFile(path);
        });
    }
    m_mnuRecent->menuAction()->setEnabled(!m_recentFiles.empty());
}

void ReleaseMain::OpenFile(const std::string& path)
{
    if (m_busy)
        return;
    m_busy = true;
    m_cancelScan = false;
    // While the scan runs the menus are greyed, the views stay usable, and the status line
    // names the file being analysed.
    const engine::AnalysisState before = m_state;
    const QString statusBefore = m_statusLine->text();
    const auto analysing = Text(kAnalysingText);
    m_statusLine->setText(QString::fromStdString(
        ui_text::FillPlaceholders(analysing.value_or(std::string()), {DisplayName(path)})));
    menuBar()->setEnabled(false);
    engine::ScanOutcome outcome;
    {
        ScanProgressIndicator progress(
            this, FileLabel(path), kProgressDelayMs, &m_cancelScan,
            QString::fromStdString(Text(kCancelText).value_or(std::string())));
        outcome = AnalyseFile(path, m_options, m_state, progress.Callback(), engine::kLockWait,
                              &m_cancelScan);
    }
    menuBar()->setEnabled(true);
    m_busy = false;
    if (outcome.Problem.Status == engine::ScanStatus::Cancelled) {
        // Nothing of the cancelled scan stays: the previous analysis and its tally are on view.
        m_state = before;
        const auto cancelled = Text(kCancelledText);
        const QString line =
            cancelled
                ? QString::fromStdString(ui_text::FillPlaceholders(*cancelled, {DisplayName(path)}))
                : statusBefore;
        m_statusLine->setText(line);
        m_statusLine->setToolTip(line);
        if (m_closeAfterScan)
            close();
        return;
    }
    m_statusLine->setText(statusBefore);
    // A failure after the reading comes with the record: the tree shows what the file holds,
    // the message what failed. Without a record the previous analysis stays on view.
    if (outcome.Result) {
        ShowAnalysisTree(*outcome.Result, outcome.Findings, outcome.Repairs);
        KeepShownCheck(report::CheckOfScan(path, outcome, m_state));
    }
    if (outcome.Failed()) {
        const auto message =
            report::ScanFailureMessage(path, outcome.Problem, m_services.LoadText, DisplayName);
        m_services.Messages->ShowMessage(
            message.value_or(report::ProblemText(outcome.Problem, m_services.LoadText)),
            std::string(settings::kProgramTitle), settings::MessageIcon::Error);
    }
    if (!outcome.Result)
        return;
    ShowAnalysisStatus(report::StatusOfScan(path, outcome, m_state.ErrorTotal(),
                                            report::StructureErrorCount(outcome.Findings),
                                            report::RepairCount(outcome.Repairs)));
    if (engine::ScanWentAhead(outcome)) {
        // After a swap the findings name the lines of the backup, the file as it was read.
        ShowFileLines(outcome.Fate == engine::CopyFate::Replaced ? outcome.BackupPath : path,
                      LineEndRuleOf(outcome.Findings));
        RememberFile(path);
    }
}

void ReleaseMain::ShowAnalysisStatus(const report::AnalysisStatus& status)
{
    // The mended copy that the analysis left: beside the file, or in its place.
    m_mendedCopy = status.Fate == engine::CopyFate::Kept       ? status.CopyPath
                   : status.Fate == engine::CopyFate::Replaced ? status.Path
                                                               : std::string();
    m_mnuOpenMended->setEnabled(!m_mendedCopy.empty());
    const QString line = QString::fromStdString(
        report::StatusLine(status, m_services.LoadText, DisplayName).value_or(std::string()));
    m_statusLine->setText(line);
    m_statusLine->setToolTip(line);
}

void ReleaseMain::OpenCommand()
{
    const auto filters = OpenDialogFilters(m_services.LoadText);
    if (filters.empty())
        return;
    const auto path = m_services.Dialogs->AskOpenFile(filters, m_lastFileName);
    if (!path || path->empty())
        return;
    m_lastFileName = *path;
    OpenFile(*path);
}

void ReleaseMain::SaveTextCommand()
{
    const auto title = Text(kSaveTextTitle);
    const auto filters = Text(kSaveTextFilters);
    if (!title || !filters)
        return;
    const auto path = m_services.Dialogs->AskSaveFile(*title, ParseDialogFilters(*filters));
    if (!path || path->empty())
        return;
    // Written as a report is: a temporary file beside it, synced and renamed over it.
    engine::Disk& disk = m_services.ReportDisk ? *m_services.ReportDisk : engine::SystemDisk();
    const std::string text = m_textDos->toPlainText().toLocal8Bit().toStdString() + "\r\n";
    if (const auto failure = SaveBytes(disk, *path, text, m_services.LoadText, DisplayName))
        m_services.Messages->ShowMessage(*failure, std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
}

void ReleaseMain::KeepShownCheck(std::optional<report::FileCheck> check)
{
    m_shownCheck = std::move(check);
    m_mnuSaveReport->setEnabled(m_shownCheck && report::HasAnalysisTree(*m_shownCheck));
}

void ReleaseMain::SaveReportCommand()
{
    if (!m_shownCheck || !report::HasAnalysisTree(*m_shownCheck))
        return;
    const auto title = Text(kSaveReportTitleText);
    const auto filters = ReportDialogFilters(m_services.LoadText);
    if (!title || filters.empty())
        return;
    const auto choice =
        m_services.Dialogs->AskSaveFileAs(*title, filters, ProposedReportName(m_shownCheck->Path));
    if (!choice || choice->Path.empty())
        return;
    engine::Disk& disk = m_services.ReportDisk ? *m_services.ReportDisk : engine::SystemDisk();
    const auto failure = SaveReport(disk, choice->Path, *m_shownCheck,
                                    ChosenReportForm(choice->Path, choice->Filter, filters),
                                    m_services.LoadText, DisplayName);
    if (failure) {
        m_services.Messages->ShowMessage(*failure, std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
        return;
    }
    SaySaved(ui_text::FillPlaceholders(Text(kReportSavedText).value_or(std::string()),
                                       {DisplayName(choice->Path)}));
}

void ReleaseMain::SaySaved(const std::string& text)
{
    const QString line = QString::fromStdString(text);
    m_statusLine->setText(line);
    m_statusLine->setToolTip(line);
}

void ReleaseMain::ApplyOptionBoxes()
{
    ShowAnalysisView();
    TakeOptionBoxes();
}

void ReleaseMain::TakeOptionBoxes()
{
    std::array<int, settings::kOptionCount> values{};
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        const QCheckBox* box = OptionBox(settings::kOptionTable[i].checkBox);
        values[i] = box != nullptr && box->checkState() != Qt::Unchecked ? 1 : 0;
    }
    settings::TakeOptionBoxValues(m_options, values);
}

void ReleaseMain::SaveConfigurationCommand()
{
    ApplyOptionBoxes();
    if (settings::SaveOptions(*m_services.Registry, m_options)) {
        SaySaved(Text(kConfigurationSavedText).value_or(std::string()));
        return;
    }
    if (const auto message = Text(kConfigurationNotSavedText))
        m_services.Messages->ShowMessage(*message, std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
}

void ReleaseMain::ShowOptionsView()
{
    m_frameOption->show();
    m_splitter->hide();
    m_textDos->hide();
}

void ReleaseMain::ShowAnalysisView()
{
    m_frameOption->hide();
    m_splitter->show();
    m_textDos->hide();
}

void ReleaseMain::ShowAbout()
{
    // One About window at most: a request while it is open shows that same window. After it was
    // closed it is created anew, and only its own load handler sets its texts.
    if (m_about.isNull())
        m_about = new ui_text::AboutWindow(m_services.LoadText, m_icon);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

std::string ReleaseMain::DraggedIgesFile(const QMimeData* mime) const
{
    if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile())
        return {};
    const std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
    const auto filters = Text(kOpenFilters);
    if (path.empty() || !filters ||
        !MatchesDialogFilters(engine::FileNameOfPath(path), ParseDialogFilters(*filters)))
        return {};
    return path;
}

void ReleaseMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_busy && !DraggedIgesFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void ReleaseMain::dropEvent(QDropEvent* event)
{
    const std::string path = DraggedIgesFile(event->mimeData());
    if (path.empty())
        return;
    event->acceptProposedAction();
    m_lastFileName = path;
    OpenFile(path);
}

} // namespace app

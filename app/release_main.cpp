#include "app/release_main.h"

#include "app/analysis_run.h"
#include "app/dialog_filters.h"
#include "app/qt_services.h"
#include "app/scan_progress.h"
#include "engine/text.h"
#include "settings/system_launcher.h"
#include "ui_text/about_window.h"
#include "ui_text/fonts.h"
#include "ui_text/texts.h"
#include "ui_text/tip_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>

#include <fstream>

namespace app {
namespace {

// The window was laid out in twips; at 96 dots per inch 15 twips make one pixel.
constexpr int Px(int twips)
{
    return twips / 15;
}

constexpr std::int32_t kSaveTextTitle = 201;
constexpr std::int32_t kSaveTextFilters = 202;
constexpr std::int32_t kOpenFilters = 203;
constexpr std::int32_t kAnalysisCaption = 600;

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
    // The design client area, 8445 by 8790 twips, between the menu bar and the status bar.
    resize(Px(8445), Px(8790) + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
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
    if (!m_ended && m_startup.Status)
        ShowAnalysisStatus(*m_startup.Status);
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
    m_mnuConfig = NewAction(this, "mnuConfig", QStringLiteral("Sauver &Config"));
    m_mnuExit = NewAction(this, "mnuExit", QStringLiteral("&Fin"));
    m_mnuOption = NewAction(this, "mnuOption", QStringLiteral("&&Visu Option"));
    m_mnuVisuVersion = NewAction(this, "mnuVisuVersion", QStringLiteral("Voir &Analyse"));
    m_mnuAbout = NewAction(this, "mnuAbout", QStringLiteral("&About"));
    // The platform's own keys for these commands (on Linux Ctrl+O, Ctrl+Q and F1).
    m_mnuOpen->setShortcuts(QKeySequence::Open);
    m_mnuExit->setShortcuts(QKeySequence::Quit);
    m_mnuAbout->setShortcuts(QKeySequence::HelpContents);

    connect(m_mnuOpen, &QAction::triggered, this, &ReleaseMain::OpenCommand);
    connect(m_mnuSave, &QAction::triggered, this, &ReleaseMain::SaveTextCommand);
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
    m_mnuFichier->addAction(m_separator);
    m_mnuFichier->addAction(m_mnuSave);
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
    // places; a box is widened where its caption would otherwise be cut.
    const struct
    {
        const char* Name;
        const char* DesignText;
        int Top;
    } boxes[] = {
        {"CheckCopieFichier", "Copier Fichier", 360},
        {"CheckClose", "Fermer Brevantix Automatiquement", 720},
        {"CheckConvertUnix2Dos", "Conversion Unix vers DOS", 1080},
    };
    for (const auto& design : boxes) {
        auto* box = new QCheckBox(QString::fromLatin1(design.DesignText), m_frameOption);
        box->setObjectName(QString::fromLatin1(design.Name));
        box->move(Px(240), Px(design.Top));
        box->resize(Px(3255), Px(255));
    }
    m_frameOption->hide();

    m_treeView = new QTreeWidget(m_client);
    m_treeView->setObjectName(QStringLiteral("TreeView1"));
    PrepareTreeWidget(*m_treeView);
    m_treeView->setGeometry(Px(360), Px(720), Px(4455), Px(6615));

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

void ReleaseMain::SetOptionBoxes(const std::array<int, 3>& values)
{
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        if (QCheckBox* box = OptionBox(settings::kOptionTable[i].checkBox))
            box->setCheckState(values[i] != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

std::optional<std::string> ReleaseMain::ApplyInterfaceTexts()
{
    const std::optional<std::string> failure =
        ui_text::ApplyInterfaceTexts(*this, m_services.LoadText, m_state);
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

void ReleaseMain::closeEvent(QCloseEvent* event)
{
    // Closing can't be refused, and nothing is saved on the way out.
    event->accept();
    EndProgram();
}

bool ReleaseMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        LayoutViews(m_client->width(), m_client->height());
    return QMainWindow::eventFilter(watched, event);
}

void ReleaseMain::LayoutViews(int width, int height)
{
    m_treeView->setGeometry(0, 0, width, height);
    m_textDos->setGeometry(0, 0, width, height);
    m_frameOption->setGeometry(0, 0, width, height);
}

void ReleaseMain::ShowAnalysisTree(const engine::AnalysisResult& result,
                                   const engine::FindingList& findings)
{
    if (const auto caption = Text(kAnalysisCaption))
        setWindowTitle(QString::fromStdString(*caption));
    FillTreeWidget(*m_treeView,
                   BuildAnalysisTree(result, m_state, m_services.LoadText, &findings,
                                     WordFindingsWith(m_services.LoadText)),
                   m_images);
}

void ReleaseMain::OpenFile(const std::string& path)
{
    if (m_busy)
        return;
    m_busy = true;
    engine::ScanOutcome outcome;
    {
        ScanProgressIndicator progress(this, FileLabel(path));
        outcome = AnalyseFile(path, m_options, m_state, progress.Callback());
    }
    m_busy = false;
    // A failure after the reading comes with the record: the tree shows what the file holds,
    // the message what failed. Without a record the previous analysis stays on view.
    if (outcome.Result)
        ShowAnalysisTree(*outcome.Result, outcome.Findings);
    if (!outcome.Failure.empty()) {
        const auto message =
            ScanFailureMessage(path, outcome.Failure, m_services.LoadText, DisplayName);
        m_services.Messages->ShowMessage(message.value_or(outcome.Failure),
                                         std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
    }
    if (!outcome.Result)
        return;
    ShowAnalysisStatus(StatusOfScan(path, outcome, m_state.ErrorTotal(),
                                    StructureErrorCount(outcome.Findings)));
}

void ReleaseMain::ShowAnalysisStatus(const AnalysisStatus& status)
{
    const QString line = QString::fromStdString(
        StatusLine(status, m_services.LoadText, DisplayName).value_or(std::string()));
    m_statusLine->setText(line);
    m_statusLine->setToolTip(line);
}

void ReleaseMain::OpenCommand()
{
    const auto filters = Text(kOpenFilters);
    if (!filters)
        return;
    const auto path = m_services.Dialogs->AskOpenFile(ParseDialogFilters(*filters), m_lastFileName);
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
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    file << m_textDos->toPlainText().toLocal8Bit().toStdString() << "\r\n";
}

void ReleaseMain::ApplyOptionBoxes()
{
    ShowAnalysisView();
    std::array<int, 3> values{};
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        const QCheckBox* box = OptionBox(settings::kOptionTable[i].checkBox);
        values[i] = box != nullptr && box->checkState() != Qt::Unchecked ? 1 : 0;
    }
    settings::TakeOptionBoxValues(m_options, values);
}

void ReleaseMain::SaveConfigurationCommand()
{
    ApplyOptionBoxes();
    settings::SaveOptions(*m_services.Registry, m_options);
}

void ReleaseMain::ShowOptionsView()
{
    m_frameOption->show();
    m_treeView->hide();
    m_textDos->hide();
}

void ReleaseMain::ShowAnalysisView()
{
    m_frameOption->hide();
    m_treeView->show();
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

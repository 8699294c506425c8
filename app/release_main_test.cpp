#include "app/analysis_run.h"
#include "app/event_waits.h"
#include "app/file_line_view.h"
#include "app/qt_services.h"
#include "app/release_main.h"
#include "app/repair_compare.h"
#include "app/scan_progress.h"
#include "app/test_window.h"
#include "testing/wait.h"
#include "ui_text/about_window.h"
#include "ui_text/tip_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace app {
namespace {

using testing::EventCounter;
using testing::MakeTestWindow;
using testing::TestWindow;
using testing::WaitFor;
using testing::WindowSystemReports;
using testing_support::kPatienceMs;
using ui_text::Language;
namespace fs = std::filesystem;

template <typename T> T* Child(const ReleaseMain& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

QTreeWidget* Tree(const ReleaseMain& window)
{
    return Child<QTreeWidget>(window, "TreeView1");
}

// Checks the items of `tree` against the node list, node by node: same key, parent, text and
// image, children in the list's order, everything collapsed.
void ExpectTreeShows(const QTreeWidget& tree, const std::vector<report::TreeNode>& nodes)
{
    const TreeImages images = LoadTreeImages();
    std::map<std::string, const QTreeWidgetItem*> items;
    std::vector<const QTreeWidgetItem*> pending;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        pending.push_back(tree.topLevelItem(i));
    while (!pending.empty()) {
        const QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        items[item->data(0, kNodeKeyRole).toString().toStdString()] = item;
        EXPECT_FALSE(item->isExpanded());
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
    }
    ASSERT_EQ(items.size(), nodes.size());
    std::map<std::string, int> nextChild;
    for (const report::TreeNode& node : nodes) {
        SCOPED_TRACE(node.Key);
        ASSERT_EQ(items.count(node.Key), 1u);
        const QTreeWidgetItem* item = items[node.Key];
        EXPECT_EQ(item->text(0).toStdString(), node.Text);
        const QTreeWidgetItem* parent = item->parent();
        EXPECT_EQ(parent ? parent->data(0, kNodeKeyRole).toString().toStdString() : "",
                  node.ParentKey);
        auto* mutableItem = const_cast<QTreeWidgetItem*>(item);
        const int index =
            parent ? parent->indexOfChild(mutableItem) : tree.indexOfTopLevelItem(mutableItem);
        EXPECT_EQ(index, nextChild[node.ParentKey]++);
        // A finding of a code with a severity has its severity's image.
        if (node.Finding && SeverityOfCode(node.Finding->Code))
            EXPECT_FALSE(item->icon(0).isNull());
        else if (node.Image == report::NodeImage::None)
            EXPECT_TRUE(item->icon(0).isNull());
        else
            EXPECT_EQ(item->icon(0).pixmap(16, 16).toImage(),
                      images[static_cast<std::size_t>(node.Image) - 1].pixmap(16, 16).toImage());
    }
}

std::vector<QAction*> VisibleActions(const QMenu* menu)
{
    std::vector<QAction*> shown;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            shown.push_back(action);
    return shown;
}

TEST(ReleaseMainTest, StartsInTheAnalysisViewWithTheEmptyAnalysis)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    const ReleaseMain& w = *t.Window;
    EXPECT_FALSE(w.HasEnded());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Analyse Fichier");
    EXPECT_TRUE(Tree(w)->isVisibleTo(&w));
    EXPECT_FALSE(Child<QGroupBox>(w, "FrameOption")->isVisibleTo(&w));
    EXPECT_FALSE(Child<QPlainTextEdit>(w, "TextDos")->isVisibleTo(&w));
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "TextDos")->toPlainText().isEmpty());
    EXPECT_TRUE(w.Startup().Failures.empty());
    EXPECT_TRUE(t.Messages->Shown.empty());

    const auto nodes = report::BuildAnalysisTree(engine::AnalysisResult{}, w.State(),
                                                 testing::Table(Language::Neutral));
    ExpectTreeShows(*Tree(w), nodes);
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "");
}

TEST(ReleaseMainTest, MenusCaptionsAndTooltipsInBothLanguages)
{
    struct Expected
    {
        Language TextLanguage;
        std::vector<QString> MenuBar, FileMenu, OptionsMenu;
        QString Frame, CopyBox, CloseBox, ConvertBox, ConvertTip;
    };
    const Expected cases[] = {
        {Language::Neutral,
         {"&File", "&Options", "&About"},
         {"&Open", "&Recent Files", "Open &Mended Copy", "",
          QString::fromUtf8("Save Report &As\xE2\x80\xA6"), "Save &Configuration", "&Exit"},
         {"&Options", "&Analyse"},
         "Option",
         "Replace the original file",
         "Close Brevantix Automaticaly",
         "Convertir Fichier Unix au format Dos",
         "Convert the Unix File to a Dos Format (recommanded)"},
        {Language::French,
         {"&Fichier", "&Options", "&A Propos"},
         {"&Ouvrir Fichier",
          QString::fromUtf8("Fichiers &r\xC3\xA9"
                            "cents"),
          QString::fromUtf8("Ouvrir la copie corri&g\xC3\xA9"
                            "e"),
          "", QString::fromUtf8("Enregistrer le rapport &sous\xE2\x80\xA6"), "Sauver &Config",
          "&Quitter"},
         {"&Voir Options", "&Voir Analyse"},
         "Options",
         "Remplace le fichier d'origine",
         "Fermer Brevantix automatiquement",
         "Convertir Fichier Unix au format Dos",
         QString::fromUtf8(
             "Convertir les fichier au format Unix vers format DOS ( recommand\xC3\xA9)")},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.Frame.toStdString());
        TestWindow t = MakeTestWindow(e.TextLanguage);
        const ReleaseMain& w = *t.Window;

        std::vector<QString> bar;
        for (QAction* action : w.menuBar()->actions())
            bar.push_back(action->text());
        EXPECT_EQ(bar, e.MenuBar);

        const auto* file = Child<QMenu>(w, "mnuFichier");
        std::vector<QString> fileItems;
        for (QAction* action : VisibleActions(file))
            fileItems.push_back(action->isSeparator() ? QString() : action->text());
        // File > Recent is a menu of its own.
        EXPECT_EQ(Child<QMenu>(w, "mnuRecent")->menuAction(), VisibleActions(file)[1]);
        EXPECT_EQ(fileItems, e.FileMenu);
        // Save Text is built, captioned and never shown.
        const auto* save = Child<QAction>(w, "mnuSave");
        EXPECT_FALSE(save->isVisible());
        EXPECT_EQ(save->text(),
                  e.TextLanguage == Language::French ? "Sauver &Texte" : "Save &Text");

        std::vector<QString> optionItems;
        for (QAction* action : VisibleActions(Child<QMenu>(w, "mnuVisuOption")))
            optionItems.push_back(action->text());
        EXPECT_EQ(optionItems, e.OptionsMenu);
        // Alt and a letter reaches one item: the access keys of the menu bar and of the File
        // menu differ (the Options menu's French captions are the program's fixed texts, both
        // with V).
        for (const auto* items : {&bar, &fileItems}) {
            std::set<QChar> letters;
            for (const QString& item : *items) {
                const auto at = item.indexOf('&');
                if (at < 0 || at + 1 >= item.size())
                    continue;
                EXPECT_TRUE(letters.insert(item[at + 1].toLower()).second)
                    << item.toStdString() << " repeats an access key";
            }
        }
        // Only Open, Save Report As, Exit and About have keys, the platform's standard ones
        // (Save Report As Ctrl+Shift+S first, also where the platform has none), the moves from
        // finding to finding, F8 and Shift+F8, F5 to analyse the file again, and the file view's
        // Ctrl+F, Ctrl+G and F3.
        QList<QKeySequence> saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
        saveAs.removeAll(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        saveAs.prepend(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        const std::map<QString, QList<QKeySequence>> keys = {
            {"mnuOpen", QKeySequence::keyBindings(QKeySequence::Open)},
            {"mnuSaveReport", saveAs},
            {"actAnalyseAgain", {QKeySequence(Qt::Key_F5)}},
            {"mnuExit", QKeySequence::keyBindings(QKeySequence::Quit)},
            {"mnuAbout", QKeySequence::keyBindings(QKeySequence::HelpContents)},
            {"actNextFinding", {QKeySequence(Qt::Key_F8)}},
            {"actPreviousFinding", {QKeySequence(Qt::SHIFT | Qt::Key_F8)}},
            {"actFind", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
            {"actGoToLine", {QKeySequence(Qt::CTRL | Qt::Key_G)}},
            {"actFindNext", {QKeySequence(Qt::Key_F3)}}};
        for (QAction* action : w.findChildren<QAction*>()) {
            SCOPED_TRACE(action->objectName().toStdString());
            const auto key = keys.find(action->objectName());
            if (key == keys.end())
                EXPECT_TRUE(action->shortcut().isEmpty());
            else
                EXPECT_EQ(action->shortcuts(), key->second);
        }

        EXPECT_EQ(Child<QGroupBox>(w, "FrameOption")->title(), e.Frame);
        const auto* copy = Child<QCheckBox>(w, "CheckCopieFichier");
        const auto* close = Child<QCheckBox>(w, "CheckClose");
        const auto* convert = Child<QCheckBox>(w, "CheckConvertUnix2Dos");
        EXPECT_EQ(copy->text(), e.CopyBox);
        EXPECT_EQ(close->text(), e.CloseBox);
        EXPECT_EQ(convert->text(), e.ConvertBox);
        EXPECT_EQ(convert->toolTip(), e.ConvertTip);
        EXPECT_FALSE(close->toolTip().isEmpty());
        EXPECT_FALSE(copy->toolTip().isEmpty());
        // Top to bottom: copy, close, convert; each caption whole.
        EXPECT_LT(copy->y(), close->y());
        EXPECT_LT(close->y(), convert->y());
        for (const QCheckBox* box : {copy, close, convert})
            EXPECT_GE(box->width(), box->sizeHint().width());
    }
}

// The keys pressed on the shown window: the platform's Open key (Ctrl+O) opens, its help key
// (F1) shows About, its Quit key ends the program. The offscreen platform of these tests binds
// no Quit key (nor does Windows); the test under a real X server presses Ctrl+Q.
TEST(ReleaseMainTest, StandardKeysOpenShowAboutAndExit)
{
    struct Case
    {
        const char* Name;
        QKeySequence::StandardKey Key;
        std::function<bool(const TestWindow&)> Done;
    };
    const Case cases[] = {
        {"open", QKeySequence::Open,
         [](const TestWindow& t) { return t.Dialogs->Questions.size() == 1; }},
        {"about", QKeySequence::HelpContents,
         [](const TestWindow& t) { return t.Window->About() && t.Window->About()->isVisible(); }},
        {"exit", QKeySequence::Quit,
         [](const TestWindow& t) { return t.Window->HasEnded() && !t.Window->isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QKeySequence keys(c.Key);
        if (keys.isEmpty())
            continue;
        TestWindow t = MakeTestWindow(Language::Neutral);
        ReleaseMain& w = *t.Window;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));
        EXPECT_FALSE(c.Done(t));
        QTest::keySequence(&w, keys);
        EXPECT_TRUE(c.Done(t));
    }
    EXPECT_EQ(QKeySequence(QKeySequence::Open).toString(QKeySequence::PortableText), "Ctrl+O");
    EXPECT_EQ(QKeySequence(QKeySequence::HelpContents).toString(QKeySequence::PortableText), "F1");
}

QLabel* StatusLabel(const ReleaseMain& window)
{
    return Child<QLabel>(window, "StatusLine");
}

// After each analysis one line under the views in the user's language; a scan that passes a
// failure on leaves the line of the analysis on view.
TEST(ReleaseMainTest, StatusBarTellsOfEachAnalysis)
{
    testing::TempFolder folder;
    const fs::path faulty = testing::FaultyCopy(folder.Path());
    const fs::path sound = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    fs::create_directory(folder.Path() / "folder.igs");
    TestWindow t = MakeTestWindow(Language::French);
    ReleaseMain& w = *t.Window;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatienceMs));
    QLabel* status = StatusLabel(w);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_TRUE(status->isVisible());
    // Under the views.
    WaitFor(
        [&w] { return w.statusBar()->geometry().top() >= w.centralWidget()->geometry().bottom(); });
    EXPECT_GE(w.statusBar()->geometry().top(), w.centralWidget()->geometry().bottom());

    const std::string found = " : 2 erreur(s) trouv\xC3\xA9"
                              "e(s), ";
    w.OpenFile(faulty.string());
    EXPECT_EQ(status->text().toStdString(), "faulty.igs" + found +
                                                "copie corrig\xC3\xA9"
                                                "e gard\xC3\xA9"
                                                "e sous faulty_Modi.igs");
    EXPECT_EQ(status->toolTip(), status->text());
    w.OpenFile(sound.string());
    const std::string soundLine = "bracket.igs : 0 erreur(s) trouv\xC3\xA9"
                                  "e(s), pas de copie corrig\xC3\xA9"
                                  "e : le fichier est sain";
    EXPECT_EQ(status->text().toStdString(), soundLine);
    w.OpenFile(blocked.string());
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(status->text().toStdString(), soundLine);
    w.OpenFile((folder.Path() / "folder.igs").string());
    EXPECT_EQ(status->text().toStdString(),
              (folder.Path() / "folder.igs").string() +
                  " n'est pas un fichier qui peut \xC3\xAAtre analys\xC3\xA9.");

    // A long line is cut at the window's edge, never widening the window. Once the line is drawn,
    // the layout that would have widened the window has been done.
    const int width = w.width();
    report::AnalysisStatus longName;
    longName.Path = std::string(400, 'x');
    const EventCounter paints(*status, QEvent::Paint);
    w.ShowAnalysisStatus(longName);
    ASSERT_TRUE(WaitFor([&paints] { return paints.Count() > 0; }))
        << "the long status line was never drawn";
    EXPECT_EQ(w.width(), width);
}

// The tree of the main window scrolls sideways to a value wider than the view.
TEST(ReleaseMainTest, TreeScrollsSidewaysToALongValue)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    engine::AnalysisResult record;
    record.FileName = "long.igs";
    record.FullPath = "/" + std::string(300, 'd') + "/long.igs";
    w.ShowAnalysisTree(record, engine::FindingList{}, engine::FindingList{});
    w.show();
    w.resize(300, 300);
    QTreeWidget* tree = Tree(w);
    tree->expandAll();
    const QTreeWidgetItem* path = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(path->toolTip(0).toStdString(), record.FullPath);
    // The column takes the width of its texts when the view lays its items out, which it puts
    // off until the events are delivered.
    const int textWidth = tree->fontMetrics().horizontalAdvance(path->text(0));
    WaitFor([&] {
        return tree->visualItemRect(path).width() >= textWidth &&
               tree->horizontalScrollBar()->maximum() > 0;
    });
    EXPECT_GE(tree->visualItemRect(path).width(), textWidth);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

TEST(ReleaseMainTest, StoredOptionsShowInTheBoxes)
{
    TestWindow t = MakeTestWindow(Language::Neutral, "",
                                  {{"FermetureAutomatique", "true"},
                                   {"CopieFile", "0"},
                                   {"Conversion_Automatique_Unix", "TRUE"}});
    const ReleaseMain& w = *t.Window;
    EXPECT_TRUE(Child<QCheckBox>(w, "CheckClose")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "CheckCopieFichier")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "CheckConvertUnix2Dos")->isChecked());
    EXPECT_TRUE(w.CurrentOptions().OptConvertUnix);
}

TEST(ReleaseMainTest, ViewSwitching)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    auto* tree = Tree(w);
    auto* frame = Child<QGroupBox>(w, "FrameOption");
    auto* text = Child<QPlainTextEdit>(w, "TextDos");

    Child<QAction>(w, "mnuOption")->trigger();
    EXPECT_TRUE(frame->isVisibleTo(&w));
    EXPECT_FALSE(tree->isVisibleTo(&w));
    EXPECT_FALSE(text->isVisibleTo(&w));
    Child<QAction>(w, "mnuOption")->trigger();
    EXPECT_TRUE(frame->isVisibleTo(&w));

    Child<QAction>(w, "mnuVisuVersion")->trigger();
    EXPECT_FALSE(frame->isVisibleTo(&w));
    EXPECT_TRUE(tree->isVisibleTo(&w));
    EXPECT_FALSE(text->isVisibleTo(&w));

    // Save Configuration ends in the analysis view from either view.
    Child<QAction>(w, "mnuOption")->trigger();
    Child<QAction>(w, "mnuConfig")->trigger();
    EXPECT_FALSE(frame->isVisibleTo(&w));
    EXPECT_TRUE(tree->isVisibleTo(&w));
    Child<QAction>(w, "mnuConfig")->trigger();
    EXPECT_TRUE(tree->isVisibleTo(&w));
}

TEST(ReleaseMainTest, ViewsCoverTheClientAreaAfterResizeAndMinimise)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatienceMs));
    // Each size and state is the window system's answer, waited for before the views are looked
    // at; then the views are waited for.
    WindowSystemReports reports(w);
    // The tree and the file's lines share the area through their splitter.
    const auto covered = [&w] {
        const QRect area(QPoint(0, 0), w.centralWidget()->size());
        return !area.isEmpty() && Child<QSplitter>(w, "AnalysisSplitter")->geometry() == area &&
               Child<QGroupBox>(w, "FrameOption")->geometry() == area &&
               Child<QPlainTextEdit>(w, "TextDos")->geometry() == area;
    };
    const auto expectCovered = [&w, &covered] {
        WaitFor(covered);
        const QWidget* client = w.centralWidget();
        const QRect area(QPoint(0, 0), client->size());
        EXPECT_FALSE(area.isEmpty());
        EXPECT_EQ(Child<QSplitter>(w, "AnalysisSplitter")->geometry(), area);
        EXPECT_EQ(Tree(w)->parentWidget()->parentWidget(), Child<QSplitter>(w, "AnalysisSplitter"));
        EXPECT_EQ(Child<QGroupBox>(w, "FrameOption")->geometry(), area);
        EXPECT_EQ(Child<QPlainTextEdit>(w, "TextDos")->geometry(), area);
    };
    expectCovered();
    for (const QSize size : {QSize(300, 200), QSize(900, 700), QSize(1, 1)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        // The size asked for, within the window's smallest size.
        ASSERT_TRUE(reports.WaitForSize(w.size()));
        expectCovered();
    }
    w.showMinimized();
    ASSERT_TRUE(reports.WaitForMinimized(true));
    w.showNormal();
    ASSERT_TRUE(reports.WaitForMinimized(false));
    w.resize(400, 300);
    ASSERT_TRUE(reports.WaitForSize(QSize(400, 300)));
    expectCovered();
    w.LayoutViews(0, 0); // an empty client area is no fault
    EXPECT_TRUE(t.Messages->Shown.empty());
}

// The file on view changes after its analysis: the view and the status line say so, and F5
// analyses it again, its lines then on view afresh.
TEST(ReleaseMainTest, FileChangedSinceItsAnalysisIsSaidAndF5AnalysesItAgain)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    t.Dialogs->Answers = {file.string()};
    Child<QAction>(w, "mnuOpen")->trigger();
    auto* view = Child<FileLineView>(w, "LineView");
    ASSERT_FALSE(view->Stale());

    const std::string bytes = testing::ReadBytes(file.string());
    testing::WriteBytes(file.string(), bytes.substr(0, bytes.find('\n') + 1) + bytes);
    const QString changed = "The file changed since its analysis: F5 analyses it again.";
    ASSERT_TRUE(WaitFor([&] { return StatusLabel(w)->text() == changed; }))
        << StatusLabel(w)->text().toStdString();
    EXPECT_TRUE(view->Stale());

    auto* again = Child<QAction>(w, "actAnalyseAgain");
    EXPECT_EQ(again->shortcut(), QKeySequence(Qt::Key_F5));
    again->trigger();
    EXPECT_FALSE(view->Stale());
    EXPECT_NE(StatusLabel(w)->text(), changed);
}

// A file name with an LF keeps the title on one line, shown as the text output shows it.
TEST(ReleaseMainTest, NameWithALineFeedKeepsTheTitleOnOneLine)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path odd = folder.Path() / "two\nlines.igs";
    fs::rename(file, odd);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    t.Dialogs->Answers = {odd.string()};
    Child<QAction>(w, "mnuOpen")->trigger();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Analyse Fichier \xE2\x80\x94 two\\nlines.igs"));
}

TEST(ReleaseMainTest, OpenShowsTheFileAndRemembersItsName)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    t.Dialogs->Answers = {file.string(), std::nullopt};

    Child<QAction>(w, "mnuOpen")->trigger();
    ASSERT_EQ(t.Dialogs->Questions.size(), 1u);
    EXPECT_EQ(t.Dialogs->Questions[0].InitialName, "");
    EXPECT_EQ(t.Dialogs->Questions[0].Filters,
              (std::vector<DialogFilter>{{"IGS and IGES (*.igs *.iges)", {"*.igs", "*.iges"}},
                                         {"IGS (*.igs)", {"*.igs"}},
                                         {"IGES (*.iges)", {"*.iges"}},
                                         {"All files (*)", {"*"}}}));
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Analyse Fichier \xE2\x80\x94 bracket.igs"));
    EXPECT_EQ(w.LastFileName(), file.string());

    // Node by node, as the builder makes them for the file.
    engine::AnalysisState state = w.State();
    const auto record = engine::ScanIgesFile(file.string(), state, {false, false, {}});
    ASSERT_TRUE(record.Result);
    ExpectTreeShows(*Tree(w), report::BuildAnalysisTree(*record.Result, w.State(),
                                                        testing::Table(Language::Neutral)));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");

    // A cancelled dialog: the name chosen last is filled in, and nothing changes.
    const auto tallyBefore = w.State().ErrorTally;
    Child<QAction>(w, "mnuOpen")->trigger();
    ASSERT_EQ(t.Dialogs->Questions.size(), 2u);
    EXPECT_EQ(t.Dialogs->Questions[1].InitialName, file.string());
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");
    EXPECT_EQ(w.State().Tally(engine::ErrorSlot::Total).Found, tallyBefore[0].Found);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(ReleaseMainTest, RealFilesShowNodeByNode)
{
    const fs::path corpus = BREVANTIX_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus of real IGES files at " << corpus;
    // The standard's own example, Latin-1 texts, damaged cards, a long Start section.
    for (const char* name : {"bravo3_slot.igs", "rhino2007_2boxes_latin1.igs",
                             "brliges_woodie_damaged.igs", "lbracket_45start.igs"}) {
        SCOPED_TRACE(name);
        testing::TempFolder folder;
        const fs::path file = folder.Path() / name;
        fs::copy_file(corpus / name, file);
        TestWindow t = MakeTestWindow(Language::French);
        ReleaseMain& w = *t.Window;
        w.OpenFile(file.string());
        engine::AnalysisState state = w.State();
        engine::ScanOptions readOnly;
        readOnly.WriteCopy = false;
        const auto again = engine::ScanIgesFile(file.string(), state, readOnly);
        ASSERT_TRUE(again.Result);
        // The findings too: the tally's under their slots, the others under "Constats".
        const auto table = testing::Table(Language::French);
        ExpectTreeShows(*Tree(w),
                        report::BuildAnalysisTree(*again.Result, w.State(), table, &again.Findings,
                                                  report::WordFindingsWith(table)));
        EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0).toStdString(), name);
        EXPECT_TRUE(t.Messages->Shown.empty());
    }
}

TEST(ReleaseMainTest, ScanFailureIsToldAndThePreviousAnalysisStays)
{
    testing::TempFolder folder;
    const fs::path good = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.OpenFile(good.string());
    w.OpenFile(blocked.string());
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0].Caption, "Brevantix");
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::Error);
    EXPECT_NE(t.Messages->Shown[0].Text.find(blocked.string()), std::string::npos);
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");
    EXPECT_FALSE(w.HasEnded());
}

// A failure after the reading (here a folder in the backup's place stops the swap): the tree
// shows what the file holds, the message box what failed.
TEST(ReleaseMainTest, FailureAfterTheReadingShowsTheAnalysisAndTheReason)
{
    testing::TempFolder folder;
    const fs::path good = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path faulty = testing::FaultyCopy(folder.Path());
    fs::create_directory(folder.Path() / "faulty.back");
    TestWindow t = MakeTestWindow(Language::Neutral, "", {{"CopieFile", "True"}});
    ReleaseMain& w = *t.Window;
    w.OpenFile(good.string());
    w.OpenFile(faulty.string());
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::Error);
    EXPECT_NE(t.Messages->Shown[0].Text.find("faulty.back"), std::string::npos)
        << t.Messages->Shown[0].Text;
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "faulty.igs");
    EXPECT_TRUE(fs::is_directory(folder.Path() / "faulty.back"));
}

TEST(ReleaseMainTest, ScanFailureMessageInTheUsersLanguage)
{
    testing::TempFolder folder;
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    for (const auto& [language, head, advice] :
         {std::tuple{Language::Neutral, std::string("The analysis of "),
                     std::string("Check that the file and its folder can be read and written.")},
          std::tuple{Language::French, std::string("L'analyse de "),
                     std::string("V\xC3\xA9rifiez que le fichier et son dossier peuvent "
                                 "\xC3\xAAtre lus et \xC3\xA9"
                                 "crits.")}}) {
        SCOPED_TRACE(head);
        TestWindow t = MakeTestWindow(language);
        t.Window->OpenFile(blocked.string());
        ASSERT_EQ(t.Messages->Shown.size(), 1u);
        const std::string& text = t.Messages->Shown[0].Text;
        EXPECT_EQ(text.substr(0, head.size() + blocked.string().size()), head + blocked.string());
        EXPECT_NE(text.find("blocked_Modi.igs"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - advice.size()), advice);
    }
}

TEST(ReleaseMainTest, OpenWhileTheOptionsViewIsShown)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.ShowOptionsView();
    w.OpenFile(file.string());
    EXPECT_TRUE(Child<QGroupBox>(w, "FrameOption")->isVisibleTo(&w));
    EXPECT_FALSE(Tree(w)->isVisibleTo(&w));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");
    w.ShowAnalysisView();
    EXPECT_TRUE(Tree(w)->isVisibleTo(&w));
}

// A box ticked takes effect for this run at once; only Save Configuration stores it, and the
// status line says it did.
TEST(ReleaseMainTest, BoxesTakeEffectWhenTickedAndAreStoredBySaveConfiguration)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const std::string original = testing::ReadBytes(file);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;

    w.ShowOptionsView();
    Child<QCheckBox>(w, "CheckCopieFichier")->setChecked(true);
    w.ShowAnalysisView();
    EXPECT_TRUE(w.CurrentOptions().OptCopyFile);
    w.OpenFile(file.string());
    // With the option the mended copy takes the file's name; the file is kept as its backup.
    EXPECT_NE(testing::ReadBytes(file), original);
    EXPECT_EQ(testing::ReadBytes(folder.Path() / "faulty.back"), original);
    EXPECT_FALSE(t.Registry->HasKey("SOFTWARE\\Brevantix V1.00\\Settings"));

    Child<QAction>(w, "mnuConfig")->trigger();
    EXPECT_EQ(Child<QLabel>(w, "StatusLine")->text(), "Configuration saved");
    EXPECT_TRUE(w.CurrentOptions().OptCopyFile);
    EXPECT_EQ(t.Registry->TextOf("SOFTWARE\\Brevantix V1.00\\Settings", "CopieFile"), "True");
    EXPECT_EQ(t.Registry->TextOf("SOFTWARE\\Brevantix V1.00\\Settings", "FermetureAutomatique"),
              "False");
    EXPECT_EQ(
        t.Registry->TextOf("SOFTWARE\\Brevantix V1.00\\Settings", "Conversion_Automatique_Unix"),
        "False");
}

TEST(ReleaseMainTest, RefusedSaveStillTakesTheBoxes)
{
    auto registry = std::make_unique<testing::MemoryRegistry>();
    testing::PutDecimalPoint(*registry);
    registry->RefuseWrites = true;
    TestWindow t = MakeTestWindow(Language::Neutral, "", {}, std::move(registry));
    ReleaseMain& w = *t.Window;
    w.ShowOptionsView();
    Child<QCheckBox>(w, "CheckClose")->setChecked(true);
    Child<QAction>(w, "mnuConfig")->trigger();
    EXPECT_TRUE(w.CurrentOptions().OptAutoClose);
    EXPECT_TRUE(Tree(w)->isVisibleTo(&w));
    // The failure is said, once.
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0],
              (testing::ShownMessage{"The configuration could not be saved: the settings store "
                                     "refused.",
                                     "Brevantix", settings::MessageIcon::Error}));
}

TEST(ReleaseMainTest, TwoBuildsInARowLeaveOnlyTheSecond)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    engine::AnalysisResult first;
    first.FileName = "first.igs";
    first.SLineCount = 1;
    first.SLines = {"start"};
    first.EntityCounts[110] = 2;
    w.ShowAnalysisTree(first, engine::FindingList{}, engine::FindingList{});
    w.ShowAnalysisTree(engine::AnalysisResult{}, engine::FindingList{}, engine::FindingList{});
    ExpectTreeShows(*Tree(w), report::BuildAnalysisTree(engine::AnalysisResult{}, w.State(),
                                                        testing::Table(Language::Neutral)));
}

TEST(ReleaseMainTest, AboutFirstAndLaterShowings)
{
    struct Case
    {
        Language TextLanguage;
        QString FirstCaption, Language1, LaterCaption, Version;
    };
    const Case cases[] = {
        {Language::Neutral, "About this application", "Neutre", "About this application Brevantix",
         "Release 0.0.3"},
        {Language::French, "A propos de mon application",
         QString::fromUtf8("Fran\xC3\xA7"
                           "ais"),
         "A propos de mon application Brevantix", "Version 0.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FirstCaption.toStdString());
        TestWindow t = MakeTestWindow(c.TextLanguage);
        ReleaseMain& w = *t.Window;
        const auto label = [&w](const char* name) {
            return w.About()->findChild<QLabel*>(QString::fromLatin1(name))->text();
        };

        // Created hidden at start-up, with the texts of ApplyInterfaceTexts.
        QPointer<ui_text::AboutWindow> first = w.About();
        ASSERT_FALSE(first.isNull());
        EXPECT_FALSE(first->isVisible());
        Child<QAction>(w, "mnuAbout")->trigger();
        EXPECT_EQ(w.About(), first.data());
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowTitle(), c.FirstCaption);
        EXPECT_EQ(label("lblLangue"), c.Language1);
        EXPECT_EQ(label("lblTitle"), "Brevantix");
        EXPECT_EQ(label("lblVersion"), c.Version);
        // One at most: asking again shows the same window.
        w.ShowAbout();
        EXPECT_EQ(w.About(), first.data());

        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(w.About(), nullptr);

        w.ShowAbout();
        ASSERT_NE(w.About(), nullptr);
        EXPECT_TRUE(w.About()->isVisible());
        EXPECT_EQ(w.About()->windowTitle(), c.LaterCaption);
        EXPECT_EQ(label("lblLangue"), "Langue");
        EXPECT_EQ(label("lblVersion"), c.Version);
        // The main window stays usable: the About window is not modal and has no owner.
        EXPECT_EQ(w.About()->parentWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(ReleaseMainTest, InformationWindowIsHiddenAndOnTop)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.show();
    const ui_text::TipWindow* tip = w.Tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->windowTitle(), "Info Doc Auto");
    EXPECT_EQ(tip->findChild<QLabel*>("Label1")->text(), "Information ..");
    EXPECT_TRUE(tip->findChild<QLabel*>("lblTipText")->text().isEmpty());
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(ReleaseMainTest, ClosingInAnyWayEndsTheProgram)
{
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "File > Exit" : "close box");
        TestWindow t = MakeTestWindow(Language::Neutral);
        ReleaseMain& w = *t.Window;
        w.show();
        w.ShowAbout();
        QPointer<ui_text::AboutWindow> about = w.About();
        if (byMenu)
            Child<QAction>(w, "mnuExit")->trigger();
        else
            w.close();
        EXPECT_TRUE(w.HasEnded());
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(about.isNull());
        EXPECT_EQ(w.Tip(), nullptr);
        EXPECT_FALSE(t.Registry->HasKey("SOFTWARE\\Brevantix V1.00\\Settings"));
    }
}

TEST(ReleaseMainTest, ClosingLeavesTheEventLoop)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.show();
    w.ShowAbout(); // a second window on view does not keep the program alive
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    // Only a guard against a hang: the loop is left at once when the close works.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60 * 1000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(w.HasEnded());
}

TEST(ReleaseMainTest, UnattendedRunWithAutoCloseNeverShowsTheWindow)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    TestWindow t = MakeTestWindow(Language::French, "\"" + file.string() + "\"",
                                  {{"FermetureAutomatique", "True"}});
    const ReleaseMain& w = *t.Window;
    EXPECT_TRUE(w.HasEnded());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0].Text, "Erreur(s) trouv\xC3\xA9"
                                         "e(s) = 2");
    EXPECT_EQ(t.Messages->Shown[0].Caption, "Brevantix");
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::None);
    EXPECT_EQ(t.Folders->Log, testing::FolderChanges(file.string()));
    EXPECT_EQ(w.About(), nullptr);
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    // Not even a native window was made, so none can have been mapped on the screen.
    EXPECT_EQ(w.windowHandle(), nullptr);
    // The program ends as brevantix-check would for a file with faults.
    EXPECT_EQ(w.ExitStatus(), 1);
}

TEST(ReleaseMainTest, UnattendedRunOnAFolderSaysSoAndEnds)
{
    testing::TempFolder folder;
    TestWindow t = MakeTestWindow(Language::Neutral, folder.Path().string(),
                                  {{"FermetureAutomatique", "True"}});
    const ReleaseMain& w = *t.Window;
    EXPECT_TRUE(w.HasEnded());
    EXPECT_EQ(w.windowHandle(), nullptr);
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0].Text, folder.Path().string() +
                                             " is not a file that can be analysed.\r\n"
                                             "Give the path of an IGES file (.igs or .iges).");
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::Error);
    EXPECT_EQ(w.ExitStatus(), 2);
}

TEST(ReleaseMainTest, UnattendedRunWithoutAutoCloseOpensOnTheFile)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    TestWindow t = MakeTestWindow(Language::Neutral, file.string());
    const ReleaseMain& w = *t.Window;
    EXPECT_FALSE(w.HasEnded());
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Analyse Fichier \xE2\x80\x94 bracket.igs"));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(t.Messages->Shown.empty());
    EXPECT_EQ(StatusLabel(w)->text(),
              "bracket.igs: 0 error(s) found, no mended copy: the file is sound");
    // The window is made and shown only by the caller, after the start-up.
    EXPECT_EQ(w.windowHandle(), nullptr);
}

TEST(ReleaseMainTest, DroppingOneIgesFileOpensIt)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path(), "PART.IGES");
    const fs::path text = folder.Path() / "notes.txt";
    testing::WriteBytes(text, "x");
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;

    const auto drag = [&w](const std::vector<fs::path>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &drop);
        }
        return accepted;
    };
    EXPECT_FALSE(drag({text}));
    EXPECT_FALSE(drag({file, file}));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "");
    EXPECT_TRUE(drag({file}));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "PART.IGES");
    EXPECT_EQ(w.LastFileName(), file.string());
}

TEST(ReleaseMainTest, HiddenSaveTextWritesOneEmptyLine)
{
    testing::TempFolder folder;
    const fs::path target = folder.Path() / "out.txt";
    testing::WriteBytes(target, "old content");
    TestWindow t = MakeTestWindow(Language::Neutral);
    t.Dialogs->Answers = {target.string()};
    t.Window->SaveTextCommand();
    ASSERT_EQ(t.Dialogs->Questions.size(), 1u);
    EXPECT_EQ(t.Dialogs->Questions[0].Title, "Save Text File");
    EXPECT_EQ(t.Dialogs->Questions[0].Filters,
              (std::vector<DialogFilter>{{"Text File  (*.txt)", {"*.txt"}}}));
    EXPECT_EQ(testing::ReadBytes(target), "\r\n");
}

TEST(ReleaseMainTest, DecimalSeparatorAndRegistryFailureMessages)
{
    auto registry = std::make_unique<testing::MemoryRegistry>();
    registry->PutText("Control Panel\\International", "sDecimal", ",");
    registry->RefuseWrites = true;
    TestWindow t = MakeTestWindow(Language::Neutral, "", {}, std::move(registry));
    ASSERT_EQ(t.Messages->Shown.size(), 2u);
    EXPECT_EQ(t.Messages->Shown[0].Caption, "Brevantix");
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::None);
    EXPECT_EQ(t.Messages->Shown[1].Caption, "Erreur d'\xC3\xA9"
                                            "criture de la Base des registres");
    EXPECT_EQ(t.Messages->Shown[1].Icon, settings::MessageIcon::Error);
    EXPECT_FALSE(t.Window->HasEnded());

    // The boxes the desktop shows for them.
    for (const auto& shown : t.Messages->Shown) {
        SCOPED_TRACE(shown.Caption);
        const auto box = MakeMessageBox(shown.Text, shown.Caption, shown.Icon);
        EXPECT_EQ(box->windowTitle().toStdString(), shown.Caption);
        EXPECT_EQ(box->icon(), shown.Icon == settings::MessageIcon::Error ? QMessageBox::Critical
                                                                          : QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_FALSE(box->text().contains('\r'));
    }
    EXPECT_TRUE(MakeMessageBox("a\r\nb", "c", settings::MessageIcon::None)->text() == "a\nb");
}

FileLineView* LineView(const ReleaseMain& window)
{
    return Child<FileLineView>(window, "LineView");
}

QLabel* FindingPositionLabel(const ReleaseMain& window)
{
    return Child<QLabel>(window, "FindingPosition");
}

// The findings of a file in file order, as the scan keeps them (the tree's order).
std::vector<engine::Finding> FindingsOf(const fs::path& file)
{
    engine::AnalysisState state;
    engine::ScanOptions readOnly;
    readOnly.WriteCopy = false;
    // In the order F8 takes them: errors, warnings, notices, each in file order.
    auto findings = engine::ScanIgesFile(file.string(), state, readOnly).Findings.All();
    std::stable_sort(findings.begin(), findings.end(),
                     [](const engine::Finding& a, const engine::Finding& b) {
                         return engine::SeverityOf(a.Code) < engine::SeverityOf(b.Code);
                     });
    return findings;
}

// Line `number` of a file, one character per byte: lines end at CR or CR LF, or at LF in a
// file without CR.
QString LineOfFile(const fs::path& file, std::uint64_t number)
{
    const std::string bytes = testing::ReadBytes(file);
    const char end = bytes.find('\r') == std::string::npos ? '\n' : '\r';
    std::size_t start = 0;
    for (std::uint64_t line = 1; line < number; ++line) {
        start = bytes.find(end, start) + 1;
        if (end == '\r' && start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return QString::fromLatin1(bytes.substr(start, bytes.find(end, start) - start));
}

// The selected item's finding, its line shown and marked in the file's view.
void ExpectFindingShown(const ReleaseMain& w, const engine::Finding& finding, const fs::path& file)
{
    const QTreeWidgetItem* item = Tree(w)->currentItem();
    ASSERT_NE(item, nullptr);
    const auto place = FindingOfItem(*item);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->Line, finding.Line);
    EXPECT_EQ(place->Column, finding.Column);
    EXPECT_EQ(place->Code, engine::CodeName(finding.Code));
    EXPECT_TRUE(item->parent() == nullptr || item->parent()->isExpanded());
    const FileLineView* view = LineView(w);
    ASSERT_TRUE(WaitFor([view] { return !view->Waiting(); }));
    if (finding.Line == 0) {
        EXPECT_EQ(view->MarkedLine(), 0u);
        return;
    }
    EXPECT_EQ(view->MarkedLine(), finding.Line);
    EXPECT_EQ(view->LineText(finding.Line), LineOfFile(file, finding.Line));
    EXPECT_TRUE(WaitFor([view, &finding] { return view->LineIsVisible(finding.Line); }));
}

// F8 and Shift+F8 on the shown window go from finding to finding in file order, round from the
// last to the first; each is selected in the tree, its line shown and marked beside it, and the
// status bar says which of how many.
TEST(ReleaseMainTest, F8GoesFromFindingToFindingInFileOrder)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const auto findings = FindingsOf(file);
    ASSERT_GE(findings.size(), 2u);
    TestWindow t = MakeTestWindow(Language::French);
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));
    EXPECT_TRUE(FindingPositionLabel(w)->text().isEmpty());

    const auto total = std::to_string(findings.size());
    for (std::size_t i = 0; i <= findings.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&w, Qt::Key_F8);
        const std::size_t expected = i % findings.size();
        ExpectFindingShown(w, findings[expected], file);
        EXPECT_EQ(FindingPositionLabel(w)->text().toStdString(),
                  "Constat " + std::to_string(expected + 1) + " sur " + total);
    }
    // Back from the first to the last, then to the one before it.
    QTest::keyClick(&w, Qt::Key_F8, Qt::ShiftModifier);
    ExpectFindingShown(w, findings.back(), file);
    EXPECT_EQ(FindingPositionLabel(w)->text().toStdString(), "Constat " + total + " sur " + total);
    QTest::keyClick(&w, Qt::Key_F8, Qt::ShiftModifier);
    ExpectFindingShown(w, findings[findings.size() - 2], file);

    // A node that is no finding: the status bar's word goes, F8 starts from the first again.
    Tree(w)->setCurrentItem(Tree(w)->topLevelItem(0));
    EXPECT_TRUE(FindingPositionLabel(w)->text().isEmpty());
    QTest::keyClick(&w, Qt::Key_F8);
    ExpectFindingShown(w, findings.front(), file);
}

// Each finding has its severity's image; the severity buttons and the search box hide the
// findings they leave out, and F8 goes through those left on view only; errors come first,
// the notice of LF line ends last.
TEST(ReleaseMainTest, FindingsFilterAndSeverities)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    std::string bytes = testing::ReadBytes(file);
    std::string lf;
    for (const char c : bytes)
        if (c != '\r')
            lf += c;
    testing::WriteBytes(file, lf);
    const auto findings = FindingsOf(file);
    ASSERT_GE(findings.size(), 2u);
    ASSERT_EQ(findings.back().Code, engine::FindingCode::LfLineEnds);
    ASSERT_EQ(engine::SeverityOf(findings.front().Code), engine::Severity::Error);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));

    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(Tree(w)); *it != nullptr; ++it) {
        if (FindingOfItem(**it))
            items.push_back(*it);
    }
    ASSERT_EQ(items.size(), findings.size());
    for (QTreeWidgetItem* item : items)
        EXPECT_FALSE(item->icon(0).isNull());

    QTest::keyClick(&w, Qt::Key_F8);
    ExpectFindingShown(w, findings.front(), file);
    // Errors hidden: F8 lands on the notice only, again and again.
    Child<QToolButton>(w, "ShowErrors")->setChecked(false);
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(&w, Qt::Key_F8);
        ExpectFindingShown(w, findings.back(), file);
    }
    std::size_t hidden = 0;
    for (QTreeWidgetItem* item : items)
        hidden += item->isHidden() ? 1 : 0;
    EXPECT_EQ(hidden, findings.size() - 1);
    // All shown again, then only what the search box names.
    Child<QToolButton>(w, "ShowErrors")->setChecked(true);
    QTest::keyClicks(Child<QLineEdit>(w, "FindingFilter"), "LF-LINE");
    hidden = 0;
    for (QTreeWidgetItem* item : items)
        hidden += item->isHidden() ? 1 : 0;
    EXPECT_EQ(hidden, findings.size() - 1);
    Child<QToolButton>(w, "ShowNotices")->setChecked(false);
    const QTreeWidgetItem* before = Tree(w)->currentItem();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(Tree(w)->currentItem(), before); // nothing on view to go to
}

// A repair chosen in the tree shows its line as it was over the line in the mended copy, the
// changed column marked; the finding it mended is marked as such; File > Open Mended Copy
// analyses the copy.
TEST(ReleaseMainTest, RepairsCanBeChecked)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    std::string bytes = testing::ReadBytes(file);
    // The Terminate line counts 9 Directory lines, where the file holds 8.
    const std::size_t d = bytes.find("D0000008P0000004");
    ASSERT_NE(d, std::string::npos);
    bytes[d + 7] = '9';
    testing::WriteBytes(file, bytes);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    Child<QCheckBox>(w, "CheckRepairStructure")->setChecked(true);
    w.ApplyOptionBoxes();
    w.OpenFile(file.string());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatienceMs));

    QTreeWidgetItem* repair = nullptr;
    QTreeWidgetItem* mended = nullptr;
    for (QTreeWidgetItemIterator it(Tree(w)); *it != nullptr; ++it) {
        const auto place = FindingOfItem(**it);
        if (place && place->Code.starts_with("repaired-"))
            repair = *it;
        else if (place && (*it)->data(0, Qt::UserRole + 5).toBool())
            mended = *it;
    }
    ASSERT_NE(repair, nullptr);
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(FindingOfItem(*mended)->Line, FindingOfItem(*repair)->Line);
    EXPECT_TRUE(mended->toolTip(0).endsWith("mended in the copy"));

    Tree(w)->setCurrentItem(repair);
    auto* compare = Child<RepairCompare>(w, "RepairCompare");
    ASSERT_TRUE(WaitFor([compare] { return compare->Ready(); }));
    EXPECT_TRUE(compare->isVisible());
    EXPECT_TRUE(compare->Before().startsWith("S0000002G0000003D0000009P0000004"));
    EXPECT_TRUE(compare->After().startsWith("S0000002G0000003D0000008P0000004"));
    ASSERT_FALSE(compare->ChangedColumns().empty());
    EXPECT_EQ(compare->ChangedColumns().front(), 24); // the count, then what the copy rewrote
    // Another node: the comparison goes.
    Tree(w)->setCurrentItem(Tree(w)->topLevelItem(0));
    EXPECT_FALSE(compare->isVisible());

    QAction* openMended = Child<QAction>(w, "mnuOpenMended");
    ASSERT_TRUE(openMended->isEnabled());
    openMended->trigger();
    EXPECT_EQ(fs::path(w.LinesFile()).filename(), "bracket_Modi.igs");
}

// The same on a real file with many findings of several kinds, and Unix line ends.
TEST(ReleaseMainTest, F8OnARealFile)
{
    const fs::path corpus = BREVANTIX_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus of real IGES files at " << corpus;
    testing::TempFolder folder;
    const fs::path file = folder.Path() / "brliges_woodie_damaged.igs";
    fs::copy_file(corpus / file.filename(), file);
    const auto findings = FindingsOf(file);
    ASSERT_GE(findings.size(), 10u);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));
    for (std::size_t i = 0; i < findings.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&w, Qt::Key_F8);
        ExpectFindingShown(w, findings[i], file);
        EXPECT_EQ(FindingPositionLabel(w)->text().toStdString(),
                  "Finding " + std::to_string(i + 1) + " of " + std::to_string(findings.size()));
    }
}

// Choosing a finding in the tree shows it, and Enter on it shows it again once the view has
// moved elsewhere; F8 from the options view comes back to the analysis.
TEST(ReleaseMainTest, ChosenFindingAndEnterShowTheLine)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const auto findings = FindingsOf(file);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));
    QTreeWidgetItem* last = nullptr;
    for (QTreeWidgetItemIterator it(Tree(w)); *it != nullptr; ++it) {
        if (FindingOfItem(**it) && FindingOfItem(**it)->Line == findings.back().Line)
            last = *it;
    }
    ASSERT_NE(last, nullptr);
    Tree(w)->setCurrentItem(last);
    ExpectFindingShown(w, findings.back(), file);

    LineView(w)->ShowLine(0, 0);
    ASSERT_TRUE(WaitFor([&w] { return !LineView(w)->Waiting(); }));
    EXPECT_EQ(LineView(w)->MarkedLine(), 0u);
    Tree(w)->setFocus();
    QTest::keyClick(Tree(w), Qt::Key_Return);
    ExpectFindingShown(w, findings.back(), file);

    w.ShowOptionsView();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(Tree(w)->isVisibleTo(&w));
    ExpectFindingShown(w, findings.front(), file);
}

// Ctrl+C in the tree: a finding in the form compilers write and editors read, any other node
// as its text stands.
TEST(ReleaseMainTest, CtrlCCopiesTheFindingAsEditorsReadIt)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const auto findings = FindingsOf(file);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatienceMs));
    const auto wording = report::WordFindingsWith(testing::Table(Language::Neutral));
    for (const auto& finding : findings) {
        SCOPED_TRACE(wording(finding));
        w.NextFindingCommand();
        Tree(w)->setFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(Tree(w), Qt::Key_C, Qt::ControlModifier);
        std::string expected = file.string();
        if (finding.Line != 0)
            expected += ":" + std::to_string(finding.Line);
        if (finding.Line != 0 && finding.Column != 0)
            expected += ":" + std::to_string(finding.Column);
        expected += ": " + std::string(engine::CodeName(finding.Code)) + ": " + wording(finding);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    }
    Tree(w)->setCurrentItem(Tree(w)->topLevelItem(0));
    QTest::keyClick(Tree(w), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "faulty.igs");
}

// With the replace option the mended copy takes the file's name; the findings name the lines of
// the file as it was read, now the backup, and that is what the view shows.
TEST(ReleaseMainTest, AfterTheSwapTheViewShowsTheBackup)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const fs::path original = folder.Path() / "original.igs";
    fs::copy_file(file, original);
    const auto findings = FindingsOf(file);
    TestWindow t = MakeTestWindow(Language::Neutral, "", {{"CopieFile", "True"}});
    ReleaseMain& w = *t.Window;
    w.OpenFile(file.string());
    ASSERT_TRUE(fs::exists(folder.Path() / "faulty.back"));
    EXPECT_EQ(w.LinesFile(), (folder.Path() / "faulty.back").string());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatienceMs));
    w.NextFindingCommand();
    ExpectFindingShown(w, findings.front(), original);
}

// File > Recent: the files opened last, newest first, kept in the user's settings, cleaned of
// files that are gone, each opened again by its entry.
TEST(ReleaseMainTest, RecentFilesAreKeptCleanedAndOpened)
{
    testing::TempFolder folder;
    const fs::path a = testing::CopyFixture("bracket.igs", folder.Path(), "a&b.igs");
    const fs::path b = testing::CopyFixture("bracket.igs", folder.Path(), "b.igs");
    fs::create_directory(folder.Path() / "folder.igs");
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    auto* menu = Child<QMenu>(w, "mnuRecent");
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    w.OpenFile(a.string());
    w.OpenFile(b.string());
    w.OpenFile(a.string());
    w.OpenFile((folder.Path() / "folder.igs").string()); // not read: not kept
    EXPECT_EQ(w.RecentFiles(), (std::vector<std::string>{a.string(), b.string()}));
    const std::string key = "SOFTWARE\\Brevantix V1.00\\Recent Files";
    EXPECT_EQ(t.Registry->TextOf(key, "File1"), a.string());
    EXPECT_EQ(t.Registry->TextOf(key, "File2"), b.string());
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    std::vector<QString> entries;
    for (QAction* action : menu->actions())
        entries.push_back(action->text());
    EXPECT_EQ(entries, (std::vector<QString>{
                           "&1 " + QString::fromStdString(folder.Path().string()) + "/a&&b.igs",
                           "&2 " + QString::fromStdString(b.string())}));

    fs::remove(b);
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(w.RecentFiles(), std::vector<std::string>{a.string()});
    EXPECT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(t.Registry->TextOf(key, "File2"), "");

    // The next start lists them and opens one.
    auto registry = std::make_unique<testing::MemoryRegistry>(*t.Registry);
    TestWindow next = MakeTestWindow(Language::Neutral, "", {}, std::move(registry));
    EXPECT_EQ(next.Window->RecentFiles(), std::vector<std::string>{a.string()});
    Child<QAction>(*next.Window, "mnuRecentFile1")->trigger();
    EXPECT_EQ(Tree(*next.Window)->topLevelItem(0)->text(0), "a&b.igs");
    EXPECT_EQ(next.Window->LastFileName(), a.string());
}

// The window's size and the splitter's share of it when the window was closed come back at the
// next start; at the first start the tree keeps its design width. A size stored on a larger
// screen is fitted to this one, and the splitter keeps its share.
TEST(ReleaseMainTest, WindowSizeAndSplitterAreKeptForTheNextStart)
{
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    auto* splitter = Child<QSplitter>(w, "AnalysisSplitter");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatienceMs));
    EXPECT_TRUE(WaitFor([splitter] { return splitter->sizes().value(0) == 8445 / 15; }));
    EXPECT_EQ(splitter->sizes().value(0), 8445 / 15);
    WindowSystemReports reports(w);
    w.resize(700, 500);
    ASSERT_TRUE(reports.WaitForSize(QSize(700, 500)));
    ASSERT_TRUE(WaitFor([&] { return splitter->width() == w.centralWidget()->width(); }));
    splitter->setSizes({300, splitter->width() - 300 - splitter->handleWidth()});
    ASSERT_EQ(splitter->sizes().value(0), 300);
    const int room = splitter->width() - splitter->handleWidth();
    w.close();
    const std::string key = "SOFTWARE\\Brevantix V1.00\\Window";
    EXPECT_EQ(t.Registry->TextOf(key, "Width"), "700");
    EXPECT_EQ(t.Registry->TextOf(key, "Height"), "500");
    EXPECT_EQ(t.Registry->TextOf(key, "SplitterShare"),
              std::to_string((300 * 10000 + room / 2) / room));

    auto registry = std::make_unique<testing::MemoryRegistry>(*t.Registry);
    TestWindow next = MakeTestWindow(Language::Neutral, "", {}, std::move(registry));
    EXPECT_EQ(next.Window->size(), QSize(700, 500));
    next.Window->show();
    auto* restored = Child<QSplitter>(*next.Window, "AnalysisSplitter");
    EXPECT_TRUE(WaitFor([restored] { return restored->sizes().value(0) == 300; }));
    EXPECT_EQ(restored->sizes().value(0), 300);

    // Stored on a screen larger than this one: the whole window stays on the screen, the tree
    // keeps its share of the width.
    auto large = std::make_unique<testing::MemoryRegistry>();
    large->PutText(key, "Width", "5000");
    large->PutText(key, "Height", "4000");
    large->PutText(key, "SplitterShare", "6000");
    TestWindow fitted = MakeTestWindow(Language::Neutral, "", {}, std::move(large));
    const QSize screen = fitted.Window->screen()->availableGeometry().size();
    EXPECT_LT(fitted.Window->width(), screen.width());
    EXPECT_LT(fitted.Window->height(), screen.height());
    fitted.Window->show();
    auto* share = Child<QSplitter>(*fitted.Window, "AnalysisSplitter");
    EXPECT_TRUE(WaitFor([share] {
        const QList<int> parts = share->sizes();
        return parts.size() == 2 && parts[1] > 0 &&
               std::abs(10 * parts[0] - 6 * (parts[0] + parts[1])) <= 10;
    }));
}

// Two files, or a file that does not exist, on the command line: a message says why, and the
// window opens on the empty analysis.
TEST(ReleaseMainTest, CommandLineWithoutOneFileIsTold)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    const std::string missing = (folder.Path() / "missing.igs").string();
    const struct
    {
        std::string Command;
        std::string Message;
    } cases[] = {
        {missing, missing + " : fichier introuvable.\r\nIndiquez le chemin d'un fichier IGES "
                            "(.igs ou .iges)."},
        {file.string() + " " + file.string(),
         "Un seul fichier \xC3\xA0 la fois : " + file.string() + " est suivi de " + file.string() +
             "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        TestWindow t = MakeTestWindow(Language::French, c.Command);
        EXPECT_FALSE(t.Window->HasEnded());
        EXPECT_EQ(t.Messages->Shown, (std::vector<testing::ShownMessage>{
                                         {c.Message, "Brevantix", settings::MessageIcon::Error}}));
        EXPECT_EQ(Tree(*t.Window)->topLevelItem(0)->text(0), "");
        EXPECT_EQ(t.Window->windowTitle(), "Analyse Fichier");
    }
}

TEST(ScanProgressTest, DialogAppearsOnlyAfterTheDelayAndHasNoCancelButton)
{
    ScanProgressIndicator late(nullptr, "big.igs", 60 * 60 * 1000);
    late.Report(1, 10);
    EXPECT_EQ(late.Dialog(), nullptr);

    ScanProgressIndicator now(nullptr, "big.igs", 0);
    now.Report(5, 10);
    ASSERT_NE(now.Dialog(), nullptr);
    EXPECT_TRUE(now.Dialog()->isVisible());
    EXPECT_EQ(now.Dialog()->labelText(), "big.igs");
    EXPECT_EQ(now.Dialog()->value(), 500);
    EXPECT_EQ(now.Dialog()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(now.Dialog()->findChildren<QPushButton*>().isEmpty());
    now.Report(10, 10);
    EXPECT_EQ(now.Dialog()->value(), 1000);
    now.Report(0, 0);
    EXPECT_EQ(now.Dialog()->value(), 1000);
}

// Escape in the progress window of a long scan of a large faulty file (its copy under way): the
// window offers Cancel and leaves the main window usable, the scan stops at once, and nothing is
// left beside the file but the file as it was.
TEST(ScanProgressTest, EscapeCancelsTheScan)
{
    testing::TempFolder folder;
    const std::filesystem::path path = testing::FaultyCopy(folder.Path());
    std::string bytes = testing::ReadBytes(path);
    const std::string card = std::string(72, 'X') + "P0000001\r\n";
    for (int i = 0; i < 300000; ++i)
        bytes += card;
    testing::WriteBytes(path, bytes);
    QWidget window;
    std::atomic<bool> cancel{false};
    ScanProgressIndicator progress(&window, QStringLiteral("faulty.igs"), 0, &cancel,
                                   QStringLiteral("Cancel"));
    int reports = 0;
    bool modal = true;
    QString button;
    engine::AnalysisState state;
    const engine::ScanOutcome outcome = AnalyseFile(
        path.string(), settings::Options{}, state,
        [&](std::uint64_t done, std::uint64_t total) {
            if (++reports == 1) {
                // Escape reaches the window once the report lets the events through.
                QTimer::singleShot(0, [&] {
                    QProgressDialog* dialog = progress.Dialog();
                    modal = dialog->isModal();
                    button = dialog->findChild<QPushButton*>()->text();
                    QTest::keyClick(dialog, Qt::Key_Escape);
                });
            }
            progress.Report(done, total);
        },
        engine::kLockWait, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(modal);
    EXPECT_EQ(button, "Cancel");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(outcome.Problem.Status, engine::ScanStatus::Cancelled);
    EXPECT_FALSE(outcome.Result);
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{path.filename()});
    EXPECT_EQ(testing::ReadBytes(path), bytes);
}

} // namespace
} // namespace app

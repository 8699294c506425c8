#include "testing/wait.h"

#include "app/event_waits.h"
#include "app/qt_services.h"
#include "app/release_main.h"
#include "app/scan_progress.h"
#include "app/test_window.h"
#include "ui_text/about_window.h"
#include "ui_text/tip_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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
void ExpectTreeShows(const QTreeWidget& tree, const std::vector<TreeNode>& nodes)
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
    for (const TreeNode& node : nodes) {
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
        if (node.Image == NodeImage::None)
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

    const auto nodes =
        BuildAnalysisTree(engine::AnalysisResult{}, w.State(), testing::Table(Language::Neutral));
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
         {"&Open", "", "Save &Configuration", "&Exit"},
         {"&Options", "&Analyse"},
         "Option",
         "Replace the original file",
         "Close Brevantix Automaticaly",
         "Convertir Fichier Unix au format Dos",
         "Convert the Unix File to a Dos Format (recommanded)"},
        {Language::French,
         {"&Fichier", "&Options", "&A Propos"},
         {"&Ouvrir Fichier", "", "Sauver &Config", "&Quitter"},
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
        // Only Open, Exit and About have keys, the platform's standard ones.
        const std::map<QString, QKeySequence::StandardKey> keys = {
            {"mnuOpen", QKeySequence::Open},
            {"mnuExit", QKeySequence::Quit},
            {"mnuAbout", QKeySequence::HelpContents}};
        for (QAction* action : w.findChildren<QAction*>()) {
            SCOPED_TRACE(action->objectName().toStdString());
            const auto key = keys.find(action->objectName());
            if (key == keys.end())
                EXPECT_TRUE(action->shortcut().isEmpty());
            else
                EXPECT_EQ(action->shortcuts(), QKeySequence::keyBindings(key->second));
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
    AnalysisStatus longName;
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
    w.ShowAnalysisTree(record, engine::FindingList{});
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
    const auto covered = [&w] {
        const QRect area(QPoint(0, 0), w.centralWidget()->size());
        return !area.isEmpty() && Tree(w)->geometry() == area &&
               Child<QGroupBox>(w, "FrameOption")->geometry() == area &&
               Child<QPlainTextEdit>(w, "TextDos")->geometry() == area;
    };
    const auto expectCovered = [&w, &covered] {
        WaitFor(covered);
        const QWidget* client = w.centralWidget();
        const QRect area(QPoint(0, 0), client->size());
        EXPECT_FALSE(area.isEmpty());
        EXPECT_EQ(Tree(w)->geometry(), area);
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
    EXPECT_EQ(
        t.Dialogs->Questions[0].Filters,
        (std::vector<DialogFilter>{{"IGS (*.igs)", {"*.igs"}}, {"IGES (*.iges)", {"*.iges"}}}));
    EXPECT_EQ(w.windowTitle(), "Analyse Fichier");
    EXPECT_EQ(w.LastFileName(), file.string());

    // Node by node, as the builder makes them for the file.
    engine::AnalysisState state = w.State();
    const auto record = engine::ScanIgesFile(file.string(), state, {false, false, {}});
    ASSERT_TRUE(record.Result);
    ExpectTreeShows(
        *Tree(w), BuildAnalysisTree(*record.Result, w.State(), testing::Table(Language::Neutral)));
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");

    // A cancelled dialog: the name chosen last is filled in, and nothing changes.
    const auto tallyBefore = w.State().ErrorTally;
    Child<QAction>(w, "mnuOpen")->trigger();
    ASSERT_EQ(t.Dialogs->Questions.size(), 2u);
    EXPECT_EQ(t.Dialogs->Questions[1].InitialName, file.string());
    EXPECT_EQ(Tree(w)->topLevelItem(0)->text(0), "bracket.igs");
    EXPECT_EQ(w.State().ErrorTally[0].Found, tallyBefore[0].Found);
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
        ExpectTreeShows(*Tree(w), BuildAnalysisTree(*again.Result, w.State(), table,
                                                    &again.Findings, WordFindingsWith(table)));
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

TEST(ReleaseMainTest, BoxesCountOnlyAfterSaveConfiguration)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const std::string original = testing::ReadFile(file);
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;

    w.ShowOptionsView();
    Child<QCheckBox>(w, "CheckCopieFichier")->setChecked(true);
    w.ShowAnalysisView();
    EXPECT_FALSE(w.CurrentOptions().OptCopyFile);
    w.OpenFile(file.string());
    // Without the option the mended copy stays beside the file, which is untouched.
    EXPECT_EQ(testing::ReadFile(file), original);
    EXPECT_TRUE(fs::exists(folder.Path() / "faulty_Modi.igs"));
    EXPECT_FALSE(t.Registry->HasKey("SOFTWARE\\Brevantix V1.00\\Settings"));

    Child<QAction>(w, "mnuConfig")->trigger();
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
    EXPECT_TRUE(t.Messages->Shown.empty());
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
    w.ShowAnalysisTree(first, engine::FindingList{});
    w.ShowAnalysisTree(engine::AnalysisResult{}, engine::FindingList{});
    ExpectTreeShows(*Tree(w), BuildAnalysisTree(engine::AnalysisResult{}, w.State(),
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
}

TEST(ReleaseMainTest, UnattendedRunWithoutAutoCloseOpensOnTheFile)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    TestWindow t = MakeTestWindow(Language::Neutral, file.string());
    const ReleaseMain& w = *t.Window;
    EXPECT_FALSE(w.HasEnded());
    EXPECT_EQ(w.windowTitle(), "Analyse Fichier");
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
    testing::WriteFile(text, "x");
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
    testing::WriteFile(target, "old content");
    TestWindow t = MakeTestWindow(Language::Neutral);
    t.Dialogs->Answers = {target.string()};
    t.Window->SaveTextCommand();
    ASSERT_EQ(t.Dialogs->Questions.size(), 1u);
    EXPECT_EQ(t.Dialogs->Questions[0].Title, "Save Text File");
    EXPECT_EQ(t.Dialogs->Questions[0].Filters,
              (std::vector<DialogFilter>{{"Text File  (*.txt)", {"*.txt"}}}));
    EXPECT_EQ(testing::ReadFile(target), "\r\n");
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

} // namespace
} // namespace app

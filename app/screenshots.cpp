// brevantix-screenshots OUTDIR [FILE.igs]
//
// Renders the desktop program's windows to PNG files for a look at them without a display: the
// main window on a file's analysis with the tree expanded, the file's lines beside it on a
// finding (the first one with a line and a column, else the first with a line) and the status
// bar under it, in each language, the file's lines alone and enlarged, its File menu, the options
// view, the About window at its first and a later showing, the messages for a scan that did not go
// ahead and for a path that is no file, and the tree's images enlarged. The file defaults to the
// test fixture with two faults added; it is analysed in a temporary copy. The offscreen platform is
// used unless QT_QPA_PLATFORM names another one; BREVANTIX_SHOT_SIZE=WIDTHxHEIGHT sizes the main
// window.

#include "app/analysis_tree_view.h"
#include "app/file_line_view.h"
#include "app/qt_services.h"
#include "app/test_window.h"
#include "report/analysis_messages.h"
#include "ui_text/about_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using app::testing::MakeTestWindow;
using ui_text::Language;

bool Save(const QPixmap& pixmap, const fs::path& path)
{
    const bool saved = pixmap.save(QString::fromStdString(path.string()), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.string().c_str());
    return saved;
}

// The window with a caption bar drawn above it, since the offscreen platform has no frame.
QPixmap WithCaption(QWidget& window)
{
    const QPixmap body = window.grab();
    const int bar = 24;
    // On a dense screen (QT_SCALE_FACTOR=2) the picture holds twice the pixels of the window.
    const qreal ratio = body.devicePixelRatio();
    const QSize size = body.deviceIndependentSize().toSize();
    QPixmap framed(QSize(size.width(), size.height() + bar) * ratio);
    framed.setDevicePixelRatio(ratio);
    framed.fill(QColor(60, 90, 150));
    QPainter painter(&framed);
    painter.drawPixmap(0, bar, body);
    const QIcon icon = window.windowIcon();
    painter.drawPixmap(4, 4, icon.pixmap(16, 16));
    painter.setPen(Qt::white);
    painter.drawText(QRect(26, 0, size.width() - 30, bar), Qt::AlignVCenter, window.windowTitle());
    return framed;
}

QPixmap Images()
{
    const app::TreeImages images = app::LoadTreeImages();
    const int scale = 8;
    QPixmap sheet((16 * scale + 8) * 7, 16 * scale + 8);
    sheet.fill(QColor(192, 192, 192));
    QPainter painter(&sheet);
    int x = 4;
    for (const QIcon& icon : images) {
        painter.drawPixmap(QRect(x, 4, 16 * scale, 16 * scale), icon.pixmap(16, 16));
        x += 16 * scale + 8;
    }
    painter.drawPixmap(QRect(x, 4, 16 * scale, 16 * scale), app::ProgramIcon().pixmap(32, 32));
    x += 16 * scale + 8;
    // Actual size, on white.
    painter.fillRect(QRect(x, 4, 16 * scale, 16 * scale), Qt::white);
    int y = 8;
    for (const QIcon& icon : images) {
        painter.drawPixmap(x + 8, y, icon.pixmap(16, 16));
        y += 20;
    }
    painter.drawPixmap(x + 40, 8, app::ProgramIcon().pixmap(32, 32));
    return sheet;
}

// Goes from finding to finding (F8) to the first one with a line and a column, or with a line,
// and waits until the file's view shows it.
void ShowAFinding(app::ReleaseMain& window)
{
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    auto* view = window.findChild<app::FileLineView*>(QStringLiteral("LineView"));
    std::optional<std::string> first;
    std::optional<std::string> withLine;
    for (int step = 0; step < 1000; ++step) {
        window.NextFindingCommand();
        const QTreeWidgetItem* item = tree->currentItem();
        const auto place = item ? app::FindingOfItem(*item) : std::nullopt;
        if (!place)
            return;
        const std::string key = item->data(0, app::kNodeKeyRole).toString().toStdString();
        if (first == key)
            break;
        if (!first)
            first = key;
        if (place->Line != 0 && !withLine)
            withLine = key;
        if (place->Line != 0 && place->Column != 0) {
            withLine.reset();
            break;
        }
    }
    // Round to the first with a line when no finding has a column.
    while (withLine && tree->currentItem() &&
           tree->currentItem()->data(0, app::kNodeKeyRole).toString().toStdString() != *withLine)
        window.NextFindingCommand();
    QElapsedTimer clock;
    clock.start();
    while (view->Waiting() && clock.elapsed() < 30000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    QApplication::processEvents();
}

// A message box as the program shows it.
QPixmap MessageBox(const std::string& text)
{
    const auto box = app::MakeMessageBox(text, "Brevantix", settings::MessageIcon::Error);
    box->show();
    QApplication::processEvents();
    return WithCaption(*box);
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: brevantix-screenshots OUTDIR [FILE.igs]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path source =
        argc == 3 ? fs::path(argv[2]) : app::testing::FixturePath("bracket.igs");
    std::error_code error;
    fs::create_directories(out, error);

    bool ok = Save(Images(), out / "images.png");
    const struct
    {
        Language TextLanguage;
        const char* Name;
    } languages[] = {{Language::Neutral, "neutral"}, {Language::French, "french"}};
    for (const auto& language : languages) {
        const std::string suffix = std::string("_") + language.Name + ".png";
        app::testing::TempFolder folder;
        fs::path copy = folder.Path() / source.filename();
        if (argc == 3)
            fs::copy_file(source, copy);
        else
            copy = app::testing::FaultyCopy(folder.Path(), "bracket.igs");

        auto test = MakeTestWindow(language.TextLanguage);
        app::ReleaseMain& window = *test.Window;
        window.OpenFile(copy.string());
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        tree->expandAll();
        window.show();
        // BREVANTIX_SHOT_SIZE (WIDTHxHEIGHT, in device-independent pixels) sizes the main window
        // as a screen of that size would hold it; with QT_SCALE_FACTOR=2, 1920x1080 stands for
        // a 3840 by 2160 screen.
        QSize size(1280, 900);
        if (const QByteArray asked = qgetenv("BREVANTIX_SHOT_SIZE"); !asked.isEmpty()) {
            const QList<QByteArray> parts = asked.split('x');
            if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
                size = QSize(parts[0].toInt(), parts[1].toInt());
        }
        window.resize(size);
        QApplication::processEvents();
        ShowAFinding(window);
        ok = Save(WithCaption(window), out / ("main" + suffix)) && ok;
        // The file's lines alone, twice their size.
        const QPixmap lines =
            window.findChild<app::FileLineView*>(QStringLiteral("LineView"))->grab();
        ok = Save(lines.scaled(lines.size() * 2), out / ("lines" + suffix)) && ok;

        auto* file = window.findChild<QMenu*>(QStringLiteral("mnuFichier"));
        file->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        ok = Save(file->grab(), out / ("menu_file" + suffix)) && ok;
        file->hide();
        auto* options = window.findChild<QMenu*>(QStringLiteral("mnuVisuOption"));
        options->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        ok = Save(options->grab(), out / ("menu_options" + suffix)) && ok;
        options->hide();

        window.ShowOptionsView();
        window.resize(563, 400);
        QApplication::processEvents();
        ok = Save(WithCaption(window), out / ("options" + suffix)) && ok;

        window.ShowAbout();
        QApplication::processEvents();
        ok = Save(WithCaption(*window.About()), out / ("about_first" + suffix)) && ok;
        window.About()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.ShowAbout();
        QApplication::processEvents();
        ok = Save(WithCaption(*window.About()), out / ("about_later" + suffix)) && ok;
        window.close();

        const report::TextLookup table = app::testing::Table(language.TextLanguage);
        const std::string folderPath = folder.Path().string();
        ok = Save(MessageBox(report::NotAFileMessage(folderPath, table, report::NameAsItStands)
                                 .value_or("(missing texts)")),
                  out / ("message_not_a_file" + suffix)) &&
             ok;
        const std::string blocked = (folder.Path() / "blocked.igs").string();
        const engine::ScanProblem failure{.Status = engine::ScanStatus::CopyNameTaken,
                                          .Path = folderPath + "/blocked_Modi.igs"};
        ok = Save(MessageBox(
                      report::ScanFailureMessage(blocked, failure, table, report::NameAsItStands)
                          .value_or("(missing texts)")),
                  out / ("message_scan_failure" + suffix)) &&
             ok;
    }
    return ok ? 0 : 1;
}

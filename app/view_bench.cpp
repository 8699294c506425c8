// brevantix-view-bench FILE [--index-only]
//
// Measures the desktop program on a large file: the main window (over the test doubles of the
// screenshot tool, on the offscreen platform unless QT_QPA_PLATFORM names another) opens FILE
// as File > Open does (scan and mended copy), then Shift+F8 goes to the last finding in file
// order and the time until the file's view shows its line is taken: the line index reads the
// file up to there in the background. With --index-only, only a line index of the file is made
// and read to the end, without a window or a scan. Prints the times, the index's size and the
// process's peak resident memory (VmHWM). The mended copy is deleted at the end.

#include "app/file_line_view.h"
#include "app/line_index.h"
#include "app/test_window.h"
#include "engine/scan/scan.h"
#include "report/problem_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The process's peak resident memory in kB, from /proc/self/status; 0 where there is none.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

double Seconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

int IndexOnly(const std::string& path)
{
    QElapsedTimer clock;
    clock.start();
    app::LineIndex index(path, app::LineEndRule::CarriageReturn);
    index.Request(UINT64_MAX);
    while (!index.Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = Seconds(clock);
    engine::SystemError error;
    const auto count = index.LineCount().value_or(0);
    clock.restart();
    const auto lines = index.ReadLines(count > 100 ? count - 100 : 1, 201, 4096, error);
    std::printf(
        "index: %llu lines in %.3f s, %zu line starts kept (%.1f kB); last 100 lines "
        "read in %.4f s; failure \"%s\"\n",
        static_cast<unsigned long long>(count), seconds, index.MarkCount(),
        static_cast<double>(index.MarkCount()) * 16 / 1024, Seconds(clock),
        report::SystemErrorText(index.Failure(), report::TableOf(ui_text::Language::Neutral))
            .c_str());
    std::printf("peak resident memory: %ld kB\n", PeakResidentKb());
    return lines ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--index-only")) {
        std::fprintf(stderr, "usage: brevantix-view-bench FILE [--index-only]\n");
        return 2;
    }
    const std::string path = argv[1];
    if (argc == 3)
        return IndexOnly(path);

    auto test = app::testing::MakeTestWindow(ui_text::Language::Neutral);
    app::ReleaseMain& window = *test.Window;
    window.show();
    window.resize(1280, 900);
    QApplication::processEvents();
    std::printf("peak resident memory before the scan: %ld kB\n", PeakResidentKb());

    QElapsedTimer clock;
    clock.start();
    window.OpenFile(path);
    std::printf("scan with its mended copy: %.3f s; peak resident memory so far: %ld kB\n",
                Seconds(clock), PeakResidentKb());
    auto* view = window.findChild<app::FileLineView*>(QStringLiteral("LineView"));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    // The view shows the file's first lines at once.
    while (view->Waiting())
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    clock.restart();
    window.PreviousFindingCommand();
    const QTreeWidgetItem* item = tree->currentItem();
    const auto place = item ? app::FindingOfItem(*item) : std::nullopt;
    if (!place) {
        std::fprintf(stderr, "the file has no finding\n");
        return 1;
    }
    while (view->Waiting()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    const double shown = Seconds(clock);
    const app::LineIndex* index = view->Index();
    std::printf("Shift+F8 to the last finding, line %llu column %u (%s): shown after %.3f s, "
                "marked line %llu\n",
                static_cast<unsigned long long>(place->Line), place->Column, place->Code.c_str(),
                shown, static_cast<unsigned long long>(view->MarkedLine()));
    std::printf("index: %llu lines found, %zu line starts kept (%.1f kB)\n",
                static_cast<unsigned long long>(index->LinesFound()), index->MarkCount(),
                static_cast<double>(index->MarkCount()) * 16 / 1024);
    std::printf("the line: %s\n", view->LineText(place->Line).left(100).toLatin1().constData());
    std::printf("peak resident memory: %ld kB\n", PeakResidentKb());
    window.close();
    std::error_code ignored;
    std::filesystem::remove(engine::MendedCopyPath(path), ignored);
    return view->MarkedLine() == place->Line ? 0 : 1;
}

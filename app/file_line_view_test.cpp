#include "app/event_waits.h"
#include "app/file_line_view.h"
#include "app/test_support.h"
#include "engine/testing/fake_disk.h"
#include "testing/wait.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace app {
namespace {

using testing::WaitFor;
using testing_support::kPatienceMs;
using ui_text::Language;

// Cards of 80 columns: the line's number in the data part, a section letter and a sequence
// number in columns 73 to 80.
std::string Card(int number)
{
    std::string card = "card " + std::to_string(number);
    card.resize(72, ' ');
    std::string sequence = std::to_string(number);
    return card + "P" + std::string(7 - sequence.size(), '0') + sequence;
}

std::string Cards(int count, const std::string& end)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += Card(i) + end;
    return bytes;
}

struct ShownView
{
    explicit ShownView(LineIndexSteps steps = {}, engine::Disk* disk = nullptr)
        : View(testing::Table(Language::Neutral), nullptr, steps, disk)
    {
        View.resize(700, 400);
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View, kPatienceMs));
    }
    FileLineView View;
};

// Lines inserted at the top of the file after its analysis: the view shows no line of the old
// index, says that the file changed and tells the window so; the watcher notices it without
// waiting for the next line to be asked for. A change that keeps the size and puts the time of
// last write back is seen by its change time.
TEST(FileLineViewTest, FileThatChangedShowsNoStaleLine)
{
    testing::TempFolder folder;
    const auto path = folder / "cards.igs";
    for (const bool timeKept : {false, true}) {
        SCOPED_TRACE(timeKept ? "same size, time put back" : "5 lines inserted at the top");
        testing::WriteBytes(path, Cards(400, "\r\n"));
        engine::testing::FailingDisk disk;
        ShownView shown({}, &disk);
        FileLineView& view = shown.View;
        QSignalSpy changed(&view, &FileLineView::FileChanged);
        view.SetFile(path, LineEndRule::CarriageReturn);
        view.ShowLine(3, 0);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        ASSERT_EQ(view.LineText(3), QString::fromStdString(Card(3)));

        if (timeKept) {
            // The other program's bytes, the size and the time of last write kept; the system
            // moved the change time (the disk tells it, whatever its clock's tick).
            const auto written = std::filesystem::last_write_time(path);
            std::string bytes = testing::ReadBytes(path);
            bytes.replace(0, 4, "CARD");
            testing::WriteBytes(path, bytes);
            std::filesystem::last_write_time(path, written);
            disk.AlterFacts(path, [](engine::PathFacts& facts) { ++facts.ChangeTime; });
            view.ShowLine(3, 0);
        } else {
            testing::WriteBytes(path, Cards(5, "\r\n") + Cards(400, "\r\n"));
            ASSERT_TRUE(WaitFor([&] { return view.Stale(); })) << "the watcher saw nothing";
            view.ShowLine(3, 0);
        }
        EXPECT_TRUE(view.Stale());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(view.LineText(3).isNull());
        EXPECT_EQ(view.FirstLineNumber(), 0u);
        EXPECT_EQ(view.MarkedLine(), 0u);
        EXPECT_TRUE(view.toPlainText().isEmpty());
        EXPECT_EQ(view.placeholderText(),
                  "The file changed since its analysis: F5 analyses it again.");
        // Shown again, it is watched afresh.
        view.SetFile(path, LineEndRule::CarriageReturn);
        EXPECT_FALSE(view.Stale());
    }
}

// A finding's line in the middle of the view, marked, with its column; its neighbours around it
// and their numbers, in files with each kind of line end.
TEST(FileLineViewTest, ShowsAFindingsLineAndItsColumn)
{
    testing::TempFolder folder;
    const struct
    {
        const char* Name;
        std::string End;
        LineEndRule Rule;
    } cases[] = {
        {"CR LF", "\r\n", LineEndRule::CarriageReturn},
        {"CR", "\r", LineEndRule::CarriageReturn},
        {"LF", "\n", LineEndRule::LineFeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = folder / "cards.igs";
        testing::WriteBytes(path, Cards(400, c.End));
        ShownView shown;
        FileLineView& view = shown.View;
        view.SetFile(path, c.Rule);
        view.ShowLine(150, 73);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        EXPECT_EQ(view.LineText(150), QString::fromStdString(Card(150)));
        EXPECT_EQ(view.LineText(149), QString::fromStdString(Card(149)));
        EXPECT_EQ(view.MarkedLine(), 150u);
        EXPECT_EQ(view.MarkedColumn(), 73u);
        EXPECT_EQ(view.FirstLineNumber(), 150u - FileLineView::kLinesAround);
        // Only the lines around it were read.
        EXPECT_TRUE(view.LineText(20).isNull());
        EXPECT_TRUE(view.LineText(260).isNull());
        EXPECT_TRUE(WaitFor([&view] { return view.LineIsVisible(150); }));
        // The column marked is the character of column 73 on that line.
        const QList<QTextEdit::ExtraSelection> marks = view.extraSelections();
        ASSERT_EQ(marks.size(), 2);
        EXPECT_EQ(marks[1].cursor.selectedText(), "P");
        EXPECT_EQ(marks[1].cursor.block().text(), QString::fromStdString(Card(150)));

        // A line on the same page: the marks move, and no column for a finding without one.
        view.ShowLine(170, 0);
        EXPECT_FALSE(view.Waiting());
        EXPECT_EQ(view.FirstLineNumber(), 50u);
        EXPECT_EQ(view.MarkedLine(), 170u);
        EXPECT_EQ(view.MarkedColumn(), 0u);
        EXPECT_EQ(view.extraSelections().size(), 1);
        EXPECT_TRUE(WaitFor([&view] { return view.LineIsVisible(170); }));
        // Line 0 (the whole file): its first lines, nothing marked.
        view.ShowLine(0, 5);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        EXPECT_EQ(view.FirstLineNumber(), 1u);
        EXPECT_EQ(view.MarkedLine(), 0u);
        EXPECT_TRUE(view.extraSelections().isEmpty());
        // The file's last line, near the page's end.
        view.ShowLine(400, 1);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        EXPECT_EQ(view.LineText(400), QString::fromStdString(Card(400)));
        EXPECT_TRUE(view.LineText(401).isNull());
        EXPECT_EQ(view.MarkedLine(), 400u);
    }
}

// One character per byte: bytes above 127 as Latin-1, control bytes (NUL, tab, LF inside a CR
// file, C1 controls) as one sign each so that the columns stay in place; a line longer than the
// view reads ends in "…".
TEST(FileLineViewTest, EveryByteKeepsItsColumn)
{
    testing::TempFolder folder;
    const std::string odd = std::string("A\0B\tC\nD\x85", 8) + "\xE9" + "E";
    const std::string overlong(FileLineView::kShownBytes + 500, 'L');
    const auto path = folder / "odd.igs";
    testing::WriteBytes(path, Card(1) + "\r\n" + odd + "\r\n" + overlong + "\r\n" + Card(4));
    ShownView shown;
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(2, 10);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    EXPECT_EQ(view.LineText(2), QString::fromUtf8("A\xC2\xB7"
                                                  "B\xC2\xB7"
                                                  "C\xC2\xB7"
                                                  "D\xC2\xB7\xC3\xA9"
                                                  "E"));
    EXPECT_EQ(view.MarkedColumn(), 10u);
    EXPECT_EQ(view.extraSelections()[1].cursor.selectedText(), "E");
    EXPECT_EQ(view.LineText(3),
              QString(FileLineView::kShownBytes, QLatin1Char('L')) + QChar(0x2026));
    EXPECT_EQ(view.LineText(4), QString::fromStdString(Card(4)));
    // A column beyond the line's end marks the line alone.
    view.ShowLine(1, 200);
    EXPECT_EQ(view.MarkedLine(), 1u);
    EXPECT_EQ(view.MarkedColumn(), 0u);
}

// A finding's column in a Directory entry's field marks the field's 8 columns, one in a
// Parameter line's pointer to its entry that pointer; elsewhere the column alone.
TEST(FileLineViewTest, FieldOfAColumnIsMarked)
{
    testing::TempFolder folder;
    const std::string d =
        "     110       1       0       1       0       0       0       000000000D      1";
    std::string p = "110,0.,0.,0.,1.,0.,0.;";
    p.resize(64, ' ');
    p += "       1P      1"; // the pointer to entry 1 in columns 65 to 72
    const auto path = folder / "fields.igs";
    testing::WriteBytes(path, d + "\r\n" + p + "\r\n");
    ShownView shown;
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    const struct
    {
        const char* Name;
        std::uint64_t Line;
        std::uint32_t Column;
        std::string Marked;
    } cases[] = {
        {"a Directory field, its value at its right end", 1, 25, d.substr(24, 8)},
        {"a Directory field, its last column", 1, 16, d.substr(8, 8)},
        {"the section letter", 1, 73, "D"},
        {"a Parameter line's pointer", 2, 66, p.substr(64, 8)},
        {"a Parameter line's data", 2, 4, ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        view.ShowLine(c.Line, c.Column);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        ASSERT_EQ(view.extraSelections().size(), 2);
        EXPECT_EQ(view.extraSelections()[1].cursor.selectedText().toStdString(), c.Marked);
        EXPECT_EQ(view.MarkedColumn(), c.Column);
    }
}

// The card's columns 73 to 80 set apart and the rules at their edges, drawn over the page.
TEST(FileLineViewTest, SectionColumnsAreSetApart)
{
    testing::TempFolder folder;
    std::string blank(80, ' ');
    std::string bytes;
    for (int i = 0; i < 50; ++i)
        bytes += blank + "\r\n";
    const auto path = folder / "blank.igs";
    testing::WriteBytes(path, bytes);
    ShownView shown;
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(0, 0);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    ASSERT_TRUE(WaitFor([&view] { return view.LineIsVisible(1); }));
    const QImage page = view.viewport()->grab().toImage();
    const int y = page.height() / 2;
    const auto at = [&](qreal x) { return page.pixelColor(static_cast<int>(x), y); };
    const qreal half = (view.ColumnX(2) - view.ColumnX(1)) / 2;
    const QColor data = at(view.ColumnX(40) + half);
    EXPECT_NE(at(view.ColumnX(76) + half), data);
    EXPECT_EQ(at(view.ColumnX(90) + half), data);
    EXPECT_NE(at(view.ColumnX(73)), at(view.ColumnX(73) + half));
    EXPECT_NE(at(view.ColumnX(81)), at(view.ColumnX(81) + half));
    EXPECT_GT(view.MarginWidth(), 0);
}

// The width the window gives the view at its first size shows a whole card (columns 1 to 80
// beside line numbers of up to six digits), and little more: here, with three-digit line
// numbers, the room of three digits is left over, beside the cursor and the text's right margin.
TEST(FileLineViewTest, WidthForEightyColumnsShowsAWholeCard)
{
    testing::TempFolder folder;
    const auto path = folder / "cards.igs";
    testing::WriteBytes(path, Cards(50, "\r\n"));
    ShownView shown;
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(0, 0);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    view.resize(view.WidthForColumns(80), 400);
    ASSERT_TRUE(WaitFor([&view] { return view.ColumnX(81) <= view.viewport()->width(); }));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    const int digits = 3 * view.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    EXPECT_LE(view.viewport()->width() - view.ColumnX(81),
              digits + view.cursorWidth() + view.document()->documentMargin() + 2);
}

// A line far into a file larger than the index's steps: the view says it is looking for it,
// then shows it once the index has found it.
TEST(FileLineViewTest, WaitsForTheIndexThenShowsTheLine)
{
    testing::TempFolder folder;
    const auto path = folder / "large.igs";
    testing::WriteBytes(path, Cards(60000, "\r\n"));
    ShownView shown({64, 4096, 512});
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(59990, 74);
    if (view.Waiting()) {
        EXPECT_EQ(view.placeholderText(), QString::fromUtf8("Looking for line 59990\xE2\x80\xA6"));
    }
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    EXPECT_EQ(view.LineText(59990), QString::fromStdString(Card(59990)));
    EXPECT_EQ(view.MarkedLine(), 59990u);
    EXPECT_EQ(view.FirstLineNumber(), 59890u);
    EXPECT_TRUE(view.LineText(60001).isNull());
    EXPECT_TRUE(view.placeholderText().isEmpty());
    // The margin is wide enough for the page's largest number.
    EXPECT_GE(view.MarginWidth(), view.fontMetrics().horizontalAdvance(QStringLiteral("60000")));
}

// The whole of a 50,000-line file can be read: Ctrl+End reaches its last line once the index
// has read on to the end in its thread, PgDn and the scroll bar go on past the page read first,
// and Ctrl+Home comes back; the page read stays a few hundred lines.
TEST(FileLineViewTest, ScrollsTheWholeFile)
{
    testing::TempFolder folder;
    const auto path = folder / "long.igs";
    testing::WriteBytes(path, Cards(50000, "\r\n"));
    ShownView shown({64, 4096, 512});
    FileLineView& view = shown.View;
    QSignalSpy moved(&view, &FileLineView::CursorMoved);
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(0, 0);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    view.setFocus();

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting() && view.LineIsVisible(50000); }));
    EXPECT_EQ(view.CursorLine(), 50000u);
    EXPECT_EQ(view.LineText(50000), QString::fromStdString(Card(50000)));
    EXPECT_TRUE(view.LineText(1).isNull());
    EXPECT_EQ(view.Index()->LineCount(), 50000u);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toULongLong(), 50000u);
    EXPECT_EQ(moved.last().at(1).toUInt(), 1u);

    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting() && view.FirstVisibleLine() == 1; }));
    EXPECT_EQ(view.CursorLine(), 1u);

    // PgDn on and on: the pages follow, the cursor on the line it reached.
    const std::uint64_t firstPage = view.FirstLineNumber() + 2 * FileLineView::kLinesAround;
    for (int i = 0; i < 200 && view.CursorLine() <= firstPage + 100; ++i) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    }
    EXPECT_GT(view.CursorLine(), firstPage + 100);
    EXPECT_TRUE(view.LineIsVisible(view.CursorLine()));

    // The scroll bar pulled to its end again and again goes on through the file.
    const std::uint64_t before = view.LastVisibleLine();
    for (int i = 0; i < 20; ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    }
    EXPECT_GT(view.LastVisibleLine(), before + 1000);
    EXPECT_EQ(view.LineText(view.LastVisibleLine()),
              QString::fromStdString(Card(static_cast<int>(view.LastVisibleLine()))));
    EXPECT_LE(view.document()->blockCount(), static_cast<int>(2 * FileLineView::kLinesAround + 1));
}

// Ctrl+G goes to a line (beyond the end: the last); Ctrl+F finds a text after the cursor, Enter
// and F3 the next match, going round at the file's end; a text found nowhere is told; Escape
// closes the bar.
TEST(FileLineViewTest, GoesToALineAndFindsAText)
{
    testing::TempFolder folder;
    const auto path = folder / "long.igs";
    testing::WriteBytes(path, Cards(50000, "\r\n"));
    ShownView shown({64, 4096, 512});
    FileLineView& view = shown.View;
    view.SetFile(path, LineEndRule::CarriageReturn);
    view.ShowLine(0, 0);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    view.activateWindow();
    view.setFocus();

    QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(view.BarEdit()->isVisible());
    QTest::keyClicks(view.BarEdit(), "43210");
    QTest::keyClick(view.BarEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting() && view.LineIsVisible(43210); }));
    EXPECT_EQ(view.CursorLine(), 43210u);
    EXPECT_FALSE(view.BarEdit()->isVisible());
    view.GoToLine(90000);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting() && view.CursorLine() == 50000; }));

    const struct
    {
        const char* Name;
        std::uint64_t From;
        const char* Text;
        std::uint64_t Line;
        std::uint32_t Column;
    } cases[] = {
        {"after the cursor, far on", 10, "CARD 49999 ", 49999, 1},
        {"round from the end", 49000, "card 7 ", 7, 1},
        {"in the sequence number", 100, "P0020000", 20000, 73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        view.GoToLine(c.From);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(view.BarEdit()->isVisible());
        view.BarEdit()->clear();
        QTest::keyClicks(view.BarEdit(), c.Text);
        QTest::keyClick(view.BarEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&view] { return !view.Searching() && !view.Waiting(); }));
        EXPECT_EQ(view.CursorLine(), c.Line);
        EXPECT_EQ(view.textCursor().selectedText().toUpper(), QString(c.Text).toUpper());
        EXPECT_EQ(view.textCursor().selectionStart() - view.textCursor().block().position() + 1,
                  static_cast<int>(c.Column));
        EXPECT_TRUE(view.LineIsVisible(c.Line));
        EXPECT_TRUE(view.BarMessage().isEmpty());
    }
    // F3: the next match, after the one selected.
    view.GoToLine(1);
    ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
    view.FindNext(QStringLiteral("card 3"));
    ASSERT_TRUE(WaitFor([&view] { return !view.Searching() && !view.Waiting(); }));
    EXPECT_EQ(view.CursorLine(), 3u);
    QTest::keyClick(&view, Qt::Key_F3);
    ASSERT_TRUE(WaitFor([&view] { return !view.Searching() && !view.Waiting(); }));
    EXPECT_EQ(view.CursorLine(), 30u);

    view.FindNext(QStringLiteral("nowhere"));
    ASSERT_TRUE(WaitFor([&view] { return !view.Searching(); }));
    EXPECT_EQ(view.BarMessage(), "Not found: nowhere");
    EXPECT_EQ(view.CursorLine(), 30u);
    QTest::keyClick(view.BarEdit(), Qt::Key_Escape);
    EXPECT_FALSE(view.BarEdit()->isVisible());
}

// A file that can no longer be read says why in the view.
TEST(FileLineViewTest, FileThatCantBeReadIsTold)
{
    testing::TempFolder folder;
    const auto path = folder / "part.igs";
    testing::WriteBytes(path, Cards(10, "\r\n"));
    for (const auto call :
         {engine::testing::DiskCall::OpenForReading, engine::testing::DiskCall::Read}) {
        engine::testing::FailingDisk disk;
        disk.FailAt(call, 1, {engine::SystemErrorKind::DeviceNotReady, 21});
        ShownView shown({}, &disk);
        FileLineView& view = shown.View;
        view.SetFile(path, LineEndRule::CarriageReturn);
        view.ShowLine(3, 0);
        ASSERT_TRUE(WaitFor([&view] { return !view.Waiting(); }));
        EXPECT_EQ(view.placeholderText(),
                  "The file can no longer be read: the device is not ready");
        EXPECT_TRUE(view.toPlainText().isEmpty());
        EXPECT_EQ(view.MarkedLine(), 0u);
    }
    // No file: nothing to show, nothing read.
    ShownView shown;
    shown.View.SetFile("", LineEndRule::CarriageReturn);
    shown.View.ShowLine(3, 0);
    EXPECT_FALSE(shown.View.Waiting());
    EXPECT_EQ(shown.View.Index(), nullptr);
}

} // namespace
} // namespace app

#pragma once

// FileLineView: the file's text beside the analysis tree, read only, a few hundred lines around
// the one shown. Line numbers stand in a margin, the card's columns 73 to 80 (section letter and
// sequence number) are set apart, a rule marks the right edge of columns 72 and 80, and the line
// of a finding and its column are marked. The lines come from a LineIndex, so a file of any size
// is never loaded whole; while the index looks for a line, the view says so and shows the line
// once it is found.

#include "app/line_index.h"
#include "engine/io/disk.h"
#include "report/analysis_tree.h"

#include <QFileSystemWatcher>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

class FileLineView final : public QPlainTextEdit
{
    Q_OBJECT

  public:
    // Lines read before and after the one shown.
    static constexpr std::uint64_t kLinesAround = 100;
    // The bytes shown of one line; a longer line ends in "…".
    static constexpr std::size_t kShownBytes = 4096;

    // `steps` and `disk` (the system's when null; it must outlive the view) for the index of
    // each file shown.
    explicit FileLineView(report::TextLookup loadText, QWidget* parent = nullptr,
                          LineIndexSteps steps = {}, engine::Disk* disk = nullptr);
    ~FileLineView() override;

    // The file whose lines are shown, its lines ending by `rule`; "" shows nothing. Nothing is
    // read before ShowLine. The file is watched from now on (its identity, size, time of last
    // write and change time, as the checker compares them): once it changed, the view shows no
    // line of it, says so and emits FileChanged.
    void SetFile(const std::string& path, LineEndRule rule);
    // Whether the file changed since SetFile: its lines are then no longer shown.
    bool Stale() const { return m_stale; }
    const std::string& File() const { return m_path; }

    // Shows line `line` (1 for the first) in the middle of the view, marks it and, when `column`
    // is not 0, its column; line 0 shows the file's first lines and marks nothing.
    void ShowLine(std::uint64_t line, std::uint32_t column);

    // What is on view, for the tests and the screenshots.
    // A line was asked for and is not on view yet.
    bool Waiting() const { return m_waiting; }
    std::uint64_t MarkedLine() const { return m_markedLine; }
    std::uint32_t MarkedColumn() const { return m_markedColumn; }
    // The number of the first line on the view's page (0 when there is none).
    std::uint64_t FirstLineNumber() const { return m_firstLine; }
    // The text shown for a line of the file; a null string when it is not on the page.
    QString LineText(std::uint64_t line) const;
    // Whether the line is within the part of the page that can be seen.
    bool LineIsVisible(std::uint64_t line) const;
    // The left edge of a column (1 for the first) in the viewport's coordinates.
    qreal ColumnX(int column) const;
    int MarginWidth() const;
    const LineIndex* Index() const { return m_index.get(); }

  signals:
    // The file changed since SetFile (emitted once per file).
    void FileChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    friend class LineNumberMargin;
    friend class ControlByteHighlighter;

    void PaintMargin(QPaintEvent* event);
    void UpdateMarginWidth();
    void Poll();
    // Reads the page for the line asked for and shows it.
    void Load();
    void Mark();
    void Say(std::int32_t textNumber, const QString& value);
    // Whether the file is still the one SetFile saw; once it is not, the view goes stale.
    bool FileUnchanged();

    report::TextLookup m_loadText;
    LineIndexSteps m_steps;
    engine::Disk* m_disk;
    std::string m_path;
    LineEndRule m_rule = LineEndRule::CarriageReturn;
    std::unique_ptr<LineIndex> m_index;
    QTimer m_poll;
    QFileSystemWatcher m_watcher;
    engine::PathFacts m_facts; // the file as SetFile saw it
    bool m_stale = false;
    QWidget* m_margin = nullptr;

    std::uint64_t m_wantedLine = 0;
    std::uint32_t m_wantedColumn = 0;
    std::uint64_t m_wantedFirst = 0;
    std::uint64_t m_wantedLast = 0;
    bool m_waiting = false;

    std::uint64_t m_firstLine = 0;    // the page's first line, 0 for none
    std::vector<std::string> m_bytes; // the bytes shown of each line of the page
    bool m_pageReachesEnd = false;    // the page ends with the file's last line
    std::uint64_t m_markedLine = 0;
    std::uint32_t m_markedColumn = 0;
};

} // namespace app

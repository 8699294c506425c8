#pragma once

// RepairCompare: for a repair chosen in the tree, the line as the file has it and as the mended
// copy has it, one above the other, the columns that differ marked on both. The two lines are
// found by a LineIndex of each file in its own thread; the window never waits for them.

#include "app/line_index.h"
#include "engine/io/disk.h"
#include "report/analysis_tree.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace app {

class RepairCompare final : public QWidget
{
    Q_OBJECT

  public:
    explicit RepairCompare(report::TextLookup loadText, QWidget* parent = nullptr,
                           engine::Disk* disk = nullptr);
    ~RepairCompare() override;

    // Shows line `line` of `original` (its lines ending by `rule`) over the same line of
    // `mended` (a mended copy: CR LF line ends).
    void Compare(const std::string& original, LineEndRule rule, const std::string& mended,
                 std::uint64_t line);

    // What is on view, for the tests: both lines once read, and the columns marked (from 1).
    bool Ready() const { return m_ready; }
    QString Before() const;
    QString After() const;
    const std::vector<int>& ChangedColumns() const { return m_changed; }

  private:
    void Poll();

    report::TextLookup m_loadText;
    engine::Disk* m_disk;
    std::unique_ptr<LineIndex> m_original;
    std::unique_ptr<LineIndex> m_mended;
    std::uint64_t m_line = 0;
    bool m_ready = false;
    std::vector<int> m_changed;
    QTimer m_poll;
    QLabel* m_title = nullptr;
    QPlainTextEdit* m_lines = nullptr;
};

} // namespace app

/*
 * Keeps the findings of one file: an exact, saturating count per code and, for each code, the
 * first findings by line, up to the number kept per code. Add counts every finding and asks Keeps
 * whether it ranks among the first. If it does, Add stores its values as length-prefixed bytes in
 * the shared m_values and inserts a small record into that code's Run, dropping the run's last
 * record once the run is over the limit. Dropped values stay in m_values as dead bytes until
 * CompactValues rewrites the store. KeptView and ForEach walk the runs' blocks and rebuild each
 * Finding from its record through Read.
 */
#include "engine/record/findings.h"

#include "engine/base/saturating.h"

#include <algorithm>

namespace engine {

namespace {

// The stable identifier and severity of one code; kCodes holds one per FindingCode in enum order,
// so SeverityOf, CodeName and CodeFromName reach it through IndexOf.
struct CodeInfo
{
    std::string_view Name;
    Severity Level;
};

// In the order of FindingCode, one a line.
// clang-format off
constexpr std::array<CodeInfo, kFindingCodeCount> kCodes = {{
    {"lf-line-ends", Severity::Notice},
    {"no-section-letter", Severity::Error},
    {"line-too-long", Severity::Error},
    {"entity-type-unknown", Severity::Error},
    {"global-parameter-count", Severity::Error},
    {"scan-stopped", Severity::Error},
    {"comma-decimal", Severity::Notice},
    {"start-missing", Severity::Error},
    {"section-order", Severity::Error},
    {"after-terminate", Severity::Error},
    {"terminate-missing", Severity::Error},
    {"terminate-count", Severity::Error},
    {"sequence-number", Severity::Error},
    {"directory-odd", Severity::Error},
    {"directory-type", Severity::Error},
    {"directory-pointer", Severity::Error},
    {"parameter-back-pointer", Severity::Error},
    {"parameter-type", Severity::Error},
    {"global-hollerith", Severity::Error},
    {"global-value", Severity::Warning},
    {"status-number", Severity::Warning},
    {"short-line", Severity::Notice},
    {"control-character", Severity::Warning},
    {"parameter-syntax", Severity::Error},
    {"parameter-unterminated", Severity::Error},
    {"parameter-column", Severity::Error},
    {"parameter-count", Severity::Error},
    {"parameter-surplus", Severity::Warning},
    {"parameter-kind", Severity::Error},
    {"parameter-pointer", Severity::Error},
    {"directory-field", Severity::Error},
    {"directory-value", Severity::Warning},
    {"form-number", Severity::Warning},
    {"spline-values", Severity::Warning},
    {"spline-normal", Severity::Notice},
    {"subordinate-switch", Severity::Notice},
    {"no-line-ends", Severity::Notice},
}};
// clang-format on

// The most records in one block of a code's run: 24 kB, a block that moves in one piece.
constexpr std::size_t kBlockRecords = 1024;

// Dropped values are written afresh once they take more than this and more than the kept ones.
constexpr std::uint64_t kDroppedBytesBeforeCompaction = 64 * 1024;

// Appends `length` seven bits at a time, lowest first, with the high bit set on every byte but the
// last: 127 takes one byte (0x7F), 128 takes two (0x80, 0x01), and 300 gives 0xAC then 0x02.
void WriteLength(std::vector<char>& out, std::uint64_t length)
{
    while (length >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (length & 0x7F)));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
}

// Reverses WriteLength from offset `at` and leaves `at` just past the length, on the first byte of
// the value or of the next length; it stops at the first byte whose high bit is clear.
std::uint64_t ReadLength(const std::vector<char>& in, std::uint64_t& at)
{
    std::uint64_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[static_cast<std::size_t>(at++)]);
        length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return length;
    }
}

} // namespace

Severity SeverityOf(FindingCode code)
{
    return kCodes[IndexOf(code)].Level;
}

std::string_view SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Notice:
        return "notice";
    }
    return "error";
}

std::string_view CodeName(FindingCode code)
{
    return kCodes[IndexOf(code)].Name;
}

std::optional<FindingCode> CodeFromName(std::string_view name)
{
    // Exact, case-sensitive comparison in table order; the index found becomes the code because
    // kCodes lists the codes in enum order.
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i].Name == name)
            return static_cast<FindingCode>(i);
    }
    return std::nullopt;
}

// Keeps every block non-empty and the blocks in line order, so each block's last record bounds the
// lines in it; m_size counts the records of all blocks.
void FindingList::Run::Insert(const Record& record)
{
    // After every record of the same line already kept: equal lines stay in arrival order.
    // Findings mostly arrive in line order, so the end is the usual place.
    if (m_blocks.empty() || Back().Line <= record.Line) {
        if (m_blocks.empty() || m_blocks.back().size() >= kBlockRecords)
            m_blocks.emplace_back();
        m_blocks.back().push_back(record);
    } else {
        // The first block whose last line is after the record's holds its place.
        const auto block =
            std::upper_bound(m_blocks.begin(), m_blocks.end(), record.Line,
                             [](std::uint64_t line, const std::vector<Record>& records) {
                                 return line < records.back().Line;
                             });
        // The block search cannot return the end, because this branch runs only when the run's
        // last line is after the record's.
        const auto at = std::upper_bound(
            block->begin(), block->end(), record.Line,
            [](std::uint64_t line, const Record& kept) { return line < kept.Line; });
        block->insert(at, record);
        // A block over the limit splits in two: 1025 records keep the first 512 and move the other
        // 513 into a new block right after it, so only that tail moves and line order holds.
        if (block->size() > kBlockRecords) {
            const auto half = block->begin() + static_cast<std::ptrdiff_t>(block->size() / 2);
            std::vector<Record> upper(half, block->end());
            block->erase(half, block->end());
            m_blocks.insert(block + 1, std::move(upper));
        }
    }
    ++m_size;
}

// Removes the run's last record (the greatest line, the latest added of that line) and drops a
// block it leaves empty, so Back and the block search never meet an empty block; the run must not
// be empty.
void FindingList::Run::PopBack()
{
    m_blocks.back().pop_back();
    if (m_blocks.back().empty())
        m_blocks.pop_back();
    --m_size;
}

FindingList::FindingList(std::size_t keptPerCode) : m_keptPerCode(keptPerCode) {}

// A finding is kept while the run has room, or when its line is strictly before the last kept
// line; an equal line would go after that record and be dropped at once. The size test comes
// first, so Back is read only on a full, hence non-empty, run.
bool FindingList::Keeps(FindingCode code, std::uint64_t line) const
{
    const Run& kept = m_kept[IndexOf(code)];
    return m_keptPerCode == 0 || kept.Size() < m_keptPerCode || line < kept.Back().Line;
}

// Counts before deciding, so the count includes findings that are not kept.
void FindingList::Add(const Finding& finding)
{
    const std::size_t index = IndexOf(finding.Code);
    SaturatingIncrement(m_counts[index]);
    if (!Keeps(finding.Code, finding.Line))
        return;
    Record record;
    record.Line = finding.Line;
    record.Column = finding.Column;
    record.Detail = finding.Detail;
    // Below kManyValues the count fits the record; from kManyValues up, the record holds
    // kManyValues and StoreValues writes the real count first: 300 values store 300, while 65 535
    // and 70 000 both store 0xFFFF.
    record.ValueCount =
        static_cast<std::uint16_t>(std::min<std::size_t>(finding.Values.size(), kManyValues));
    record.ValuesAt = StoreValues(finding.Values);
    Run& kept = m_kept[index];
    kept.Insert(record);
    // Keeps let the new record in only before the last one, so the record popped is an older one.
    // Its values stay in m_values as dead bytes, counted in m_droppedBytes.
    if (m_keptPerCode != 0 && kept.Size() > m_keptPerCode) {
        m_droppedBytes += StoredSize(kept.Back());
        kept.PopBack();
        // With 200 KiB stored and 120 KiB dead, 120 exceeds both 64 and the 80 still live, so the
        // store is compacted.
        if (m_droppedBytes > kDroppedBytesBeforeCompaction &&
            m_droppedBytes > m_values.size() - m_droppedBytes)
            CompactValues();
    }
}

// Appends at the end of m_values and returns the offset that becomes ValuesAt; the count prefix
// uses the same >= kManyValues test that Add uses to set ValueCount.
std::uint64_t FindingList::StoreValues(const std::vector<std::string>& values)
{
    const std::uint64_t at = m_values.size();
    if (values.size() >= kManyValues)
        WriteLength(m_values, values.size());
    for (const std::string& value : values) {
        WriteLength(m_values, value.size());
        m_values.insert(m_values.end(), value.begin(), value.end());
    }
    return at;
}

// Walks the layout Read uses but skips the bytes: each step passes a length and then that many
// bytes. The result covers the count prefix, the length bytes and the values: "ab" and "" take
// 0x02, 'a', 'b', 0x00, 4 bytes.
std::uint64_t FindingList::StoredSize(const Record& record) const
{
    std::uint64_t at = record.ValuesAt;
    std::uint64_t count = record.ValueCount;
    if (count == kManyValues)
        count = ReadLength(m_values, at);
    for (std::uint64_t i = 0; i < count; ++i)
        at += ReadLength(m_values, at);
    return at - record.ValuesAt;
}

// Resizing keeps the strings already in `finding`, so ForEach, which reads into one Finding again
// and again, assigns into the strings it already holds.
void FindingList::Read(const Record& record, Finding& finding) const
{
    finding.Line = record.Line;
    finding.Column = record.Column;
    finding.Detail = record.Detail;
    std::uint64_t at = record.ValuesAt;
    std::uint64_t count = record.ValueCount;
    if (count == kManyValues)
        count = ReadLength(m_values, at);
    finding.Values.resize(static_cast<std::size_t>(count));
    for (std::string& value : finding.Values) {
        const std::uint64_t length = ReadLength(m_values, at);
        const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(at);
        value.assign(first, first + static_cast<std::ptrdiff_t>(length));
        at += length;
    }
}

// Copies each kept record's bytes, run by run and block by block, into a new store and points
// ValuesAt there; the old store is replaced only at the end, so StoredSize and the copy still read
// the old offsets.
void FindingList::CompactValues()
{
    std::vector<char> values;
    values.reserve(m_values.size() - static_cast<std::size_t>(m_droppedBytes));
    for (Run& run : m_kept) {
        for (auto& block : run.Blocks()) {
            for (Record& record : block) {
                const std::uint64_t size = StoredSize(record);
                const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(record.ValuesAt);
                record.ValuesAt = values.size();
                values.insert(values.end(), first, first + static_cast<std::ptrdiff_t>(size));
            }
        }
    }
    m_values = std::move(values);
    m_droppedBytes = 0;
}

void FindingList::CountOnly(FindingCode code, std::uint64_t count)
{
    SaturatingAdd(m_counts[IndexOf(code)], count);
}

std::uint64_t FindingList::Count(FindingCode code) const
{
    return m_counts[IndexOf(code)];
}

FindingList::KeptView FindingList::Kept(FindingCode code) const
{
    return {this, code};
}

// Builds a new Finding on each dereference from the record at (block, index).
Finding FindingList::KeptView::Iterator::operator*() const
{
    Finding finding;
    finding.Code = m_code;
    m_list->Read(m_list->m_kept[IndexOf(m_code)].Blocks()[m_block][m_index], finding);
    return finding;
}

FindingList::KeptView::Iterator& FindingList::KeptView::Iterator::operator++()
{
    // Leaving a block moves to index 0 of the next; past the last block this is (block count, 0),
    // the position end() gives, which is reached exactly because no block is empty.
    if (++m_index == m_list->m_kept[IndexOf(m_code)].Blocks()[m_block].size()) {
        ++m_block;
        m_index = 0;
    }
    return *this;
}

FindingList::KeptView::Iterator FindingList::KeptView::Iterator::operator++(int)
{
    Iterator before = *this;
    ++*this;
    return before;
}

Finding FindingList::KeptView::front() const
{
    return *begin();
}

Finding FindingList::KeptView::back() const
{
    Finding finding;
    finding.Code = m_code;
    m_list->Read(m_list->m_kept[IndexOf(m_code)].Back(), finding);
    return finding;
}

// Subtracts each block's size until the index falls inside a block: with blocks of 512 and 513,
// index 600 is record 88 of the second.
Finding FindingList::KeptView::operator[](std::size_t index) const
{
    for (const auto& block : m_list->m_kept[IndexOf(m_code)].Blocks()) {
        if (index < block.size()) {
            Finding finding;
            finding.Code = m_code;
            m_list->Read(block[index], finding);
            return finding;
        }
        index -= block.size();
    }
    Finding past;
    past.Code = m_code;
    return past;
}

// A k-way merge of the runs: each pass scans the cursors for the least next line and visits that
// record, so a pass costs one step per code with kept findings.
void FindingList::ForEach(const std::function<void(const Finding&)>& visit) const
{
    struct Cursor
    {
        const Run* Kept = nullptr;
        FindingCode Code = FindingCode::LfLineEnds;
        std::size_t Block = 0;
        std::size_t Index = 0;
    };
    // The codes with kept findings, in code order: the first of the least line goes first.
    std::vector<Cursor> cursors;
    for (std::size_t index = 0; index < kFindingCodeCount; ++index) {
        if (m_kept[index].Size() > 0)
            cursors.push_back({&m_kept[index], static_cast<FindingCode>(index)});
    }
    // One Finding is refilled for every visit, so each finding passed lasts only until the next
    // Read.
    Finding finding;
    while (!cursors.empty()) {
        std::size_t next = 0;
        // Only a strictly smaller line replaces the choice, so on equal lines the cursor earliest
        // in code order wins; erase keeps the remaining cursors in that order.
        for (std::size_t i = 1; i < cursors.size(); ++i) {
            const Cursor& c = cursors[i];
            const Cursor& best = cursors[next];
            if (c.Kept->Blocks()[c.Block][c.Index].Line <
                best.Kept->Blocks()[best.Block][best.Index].Line)
                next = i;
        }
        Cursor& c = cursors[next];
        finding.Code = c.Code;
        Read(c.Kept->Blocks()[c.Block][c.Index], finding);
        visit(finding);
        if (++c.Index == c.Kept->Blocks()[c.Block].size()) {
            c.Index = 0;
            if (++c.Block == c.Kept->Blocks().size())
                cursors.erase(cursors.begin() + static_cast<std::ptrdiff_t>(next));
        }
    }
}

std::vector<Finding> FindingList::All() const
{
    std::vector<Finding> all;
    all.reserve(KeptTotal());
    ForEach([&all](const Finding& finding) { all.push_back(finding); });
    return all;
}

std::size_t FindingList::KeptTotal() const
{
    std::size_t total = 0;
    for (const Run& run : m_kept)
        total += run.Size();
    return total;
}
// Reads the counts, not the kept runs, so codes counted only through CountOnly, or not kept under
// the limit, still make this true.
bool FindingList::HasError() const
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i].Level == Severity::Error && m_counts[i] > 0)
            return true;
    }
    return false;
}

} // namespace engine

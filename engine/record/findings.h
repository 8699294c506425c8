#pragma once

// Findings: where each fault of a file is, as language-free data. The engine never holds the
// English or French sentence of a finding; ui_text words it from the code, the detail and the
// values (FormatFinding).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Every kind of finding, in a fixed order (the order of the message texts and of findings on
// the same line). The stable identifier of each is given by CodeName.
enum class FindingCode : std::uint8_t
{
    LfLineEnds,           // "lf-line-ends": the file was read with LF line ends
    NoSectionLetter,      // "no-section-letter": tally slot 2
    LineTooLong,          // "line-too-long": tally slot 3
    EntityTypeUnknown,    // "entity-type-unknown": tally slot 6
    GlobalParameterCount, // "global-parameter-count": tally slot 7
    ScanStopped,          // "scan-stopped": tally slot 9
    CommaDecimal,         // "comma-decimal": decimal commas mended in the copy
    StartMissing,         // "start-missing"
    SectionOrder,         // "section-order"
    AfterTerminate,       // "after-terminate"
    TerminateMissing,     // "terminate-missing"
    TerminateCount,       // "terminate-count"
    SequenceNumber,       // "sequence-number"
    DirectoryOdd,         // "directory-odd"
    DirectoryType,        // "directory-type"
    DirectoryPointer,     // "directory-pointer"
    ParameterBackPointer, // "parameter-back-pointer"
    ParameterType,        // "parameter-type"
    GlobalHollerith,      // "global-hollerith"
    GlobalValue,          // "global-value"
    StatusNumber,         // "status-number"
    ShortLine,            // "short-line"
    ControlCharacter,     // "control-character"

    // The checks inside entities (entity_checks.h).
    ParameterSyntax,       // "parameter-syntax": an entity parameter that does not read
    ParameterUnterminated, // "parameter-unterminated": no record delimiter in an entity's data
    ParameterColumn,       // "parameter-column": data in column 65 of a P line
    ParameterCount,        // "parameter-count": fewer parameters than the type needs
    ParameterSurplus,      // "parameter-surplus": more parameters than the type has
    ParameterKind,         // "parameter-kind": a parameter not of the kind the type needs
    ParameterPointer,      // "parameter-pointer": a pointer parameter naming no fit entry
    DirectoryField,        // "directory-field": a D field pointing to no fit entry
    DirectoryValue,        // "directory-value": a D field value out of its range
    FormNumber,            // "form-number": a form the type does not have
    SplineValues,          // "spline-values": knots, weights or degree of a B-spline
    SplineNormal,          // "spline-normal": a planar B-spline curve without its normal
    SubordinateSwitch,     // "subordinate-switch": the dependency flag disagrees with the file

    NoLineEnds, // "no-line-ends": a file without line ends was read as 80-column cards
};
inline constexpr std::size_t kFindingCodeCount = 37;

// The position of a code in the order above (0 for lf-line-ends).
constexpr std::size_t IndexOf(FindingCode code)
{
    return static_cast<std::size_t>(code);
}

enum class Severity : std::uint8_t
{
    Error,
    Warning,
    Notice,
};

Severity SeverityOf(FindingCode code);

// "error", "warning" or "notice".
std::string_view SeverityName(Severity severity);

// The stable identifier of a code ("line-too-long"), as JSON output and scripts use it.
std::string_view CodeName(FindingCode code);

// The code whose identifier is `name`; nothing for an unknown name.
std::optional<FindingCode> CodeFromName(std::string_view name);

// Which case of its code a finding is, when a code covers several (an unreadable count and a
// wrong one, say); the message text is chosen by code and detail. `None` is each code's usual
// case. The values each case carries are listed with it.
enum class FindingDetail : std::uint8_t
{
    // The usual case of every code. Its values:
    //   line-too-long {length}; entity-type-unknown {type number}; after-terminate {number of
    //   lines}; section-order {letter of the line, letter of the line before};
    //   terminate-count {count written, letter, lines read}; sequence-number {number found,
    //   number expected}; directory-odd {number of D lines}; directory-type {type of the
    //   second line, type of the first line}; directory-pointer {pointer field as written}
    //   (the pointer is unreadable or below 1); parameter-back-pointer {} (unreadable);
    //   parameter-type {type found, type of the entry, number of the entry};
    //   global-hollerith {parameter number, count} (the text ends inside the string);
    //   global-value {parameter number, text} (not an integer); status-number {status field
    //   as written}; short-line {length}; control-character {column, the byte in two
    //   hexadecimal digits}; global-parameter-count {line, column and first characters of
    //   the text after the 26th parameter}; scan-stopped {the stable code of the reason, as
    //   StatusCode gives it}; the other codes {}.
    None = 0,
    Compressed,        // start-missing: a C in column 73 of the first line, the compressed form; {}
    Unreadable,        // terminate-count {field as written, letter, lines read};
                       // sequence-number {field as written, number expected};
                       // parameter-type {"", type of the entry, number of the entry}
    LineCount,         // directory-pointer: the P line count {count field as written}
    MissingLine,       // directory-pointer: {missing P number, first of range, last of range}
    BackPointers,      // directory-pointer: the P lines pointing back form one unbroken run
                       // {first of them, last of them, how many, pointer, count}
    NoBackPointer,     // directory-pointer: no P line points back {first of range, last of range}
    Scattered,         // directory-pointer: the P lines pointing back are not one unbroken run
                       // {how many, first of them, last of them, first of range, last of range}
    NoEntry,           // parameter-back-pointer: {back pointer}
    OutsideRange,      // parameter-back-pointer: {back pointer, first of range, last of range}
    UnreadableInRange, // parameter-back-pointer, unreadable, the line in another entry's range:
                       // {that entry's number, first of its range, last of its range}
    NoEntryInRange,    // parameter-back-pointer: {back pointer, entry, first, last}
    OutsideRangeInRange, // parameter-back-pointer: {back pointer, first of range, last of range,
                         // entry whose range holds the line, its first, its last}
    NoDelimiter,         // global-hollerith: {parameter number, count}
    NotReal,             // global-value: {parameter number, text}
    NotAboveZero,        // global-value: {parameter number, text}
    NotOneToEleven,      // global-value: {parameter number, text}
    NotUnitName,         // global-value: {parameter number, text, units flag}
    NotDate,             // global-value: {parameter number, text}
    NotZeroToSeven,      // global-value: {parameter number, text}
    NotHollerith,        // global-value: a string parameter without its count and H
                         // {parameter number, text}
    EmptyAfterTerminate, // no-section-letter: an empty line after the Terminate line; {}
    EndOfFileMark,       // no-section-letter: a lone 0x1A byte (the DOS end-of-file mark) after
                         // the Terminate line; {}
    ShortRecord,         // no-section-letter: a record without its padding, written to the copy
                         // as a card {length, letter, sequence number}
    MovedLines,          // a repair of sequence-number: the lines of a section written in the
                         // order of their numbers {letter, number of lines}
    ShiftedLetter,       // no-section-letter: a line of 73 to 79 columns whose letter and number
                         // stand before column 73 {length, letter, number}; as a repair of
                         // no-section-letter or line-too-long: the letter and number put in
                         // columns 73-80 {letter, number, length}

    // The entity codes carry {entry number, entity type, ...} first; see entity_checks.h.
    StringPastEnd,     // parameter-syntax: {entry, type, parameter number, count}
    NoDelimiterAfter,  // parameter-syntax: a string not followed by a delimiter
                       // {entry, type, parameter number, count}
    NotInteger,        // parameter-kind: {entry, type, parameter number, text}
    NotString,         // parameter-kind: {entry, type, parameter number, text}
    NotLogical,        // parameter-kind: {entry, type, parameter number, text}
    WrongType,         // parameter-pointer, directory-field: the entry named has another type
                       // {entry, type, parameter number or field, pointer, type named}
    ZeroPointer,       // parameter-pointer: {entry, type, parameter number}
    NegativePointer,   // parameter-pointer: {entry, type, parameter number, pointer}
    KnotDecreasing,    // spline-values: {entry, type, parameter number, knot, knot before}
    WeightNotPositive, // spline-values: {entry, type, parameter number, weight}
    ZeroNormal,        // spline-normal: {entry, type}
    Independent,       // subordinate-switch: an entry that a dependent reference names is
                       // marked independent {entry, type, entry naming it}
};

// One finding: where it is and the values its message is filled with (numbers as decimal text,
// letters, field texts as the file has them).
struct Finding
{
    FindingCode Code = FindingCode::LfLineEnds;
    std::uint64_t Line = 0;   // 1 for the first line read; 0 for the whole file
    std::uint32_t Column = 0; // 1-based; 0 when no column helps
    std::vector<std::string> Values;
    FindingDetail Detail = FindingDetail::None;

    bool operator==(const Finding&) const = default;
};

// The findings of one file: the exact count of every code, and per code the first findings in
// file order (by line, line 0 first; equal lines in the order they were added), however out of
// order they arrive. Memory stays bounded by the number kept per code.
//
// A kept finding takes a record of 24 bytes, and its values their bytes and lengths in one store
// shared by the list, rather than a Finding with a string per value: 10 million findings, all
// kept (0), take about 240 MB. The findings read back are made from the records as they are
// read.
class FindingList
{
    struct Record
    {
        std::uint64_t Line = 0;
        std::uint64_t ValuesAt = 0; // where the values start in m_values
        std::uint32_t Column = 0;
        std::uint16_t ValueCount = 0; // kManyValues: the count is written before the values
        FindingDetail Detail = FindingDetail::None;
    };

    // The kept records of one code in file order, in blocks of at most kBlockRecords (a block
    // that fills in the middle splits in two), so that the list never moves all its records
    // at once to grow and an out-of-order finding moves at most one block.
    class Run
    {
      public:
        std::size_t Size() const { return m_size; }
        const Record& Back() const { return m_blocks.back().back(); }
        void Insert(const Record& record);
        void PopBack();
        const std::vector<std::vector<Record>>& Blocks() const { return m_blocks; }
        std::vector<std::vector<Record>>& Blocks() { return m_blocks; }

      private:
        std::vector<std::vector<Record>> m_blocks;
        std::size_t m_size = 0;
    };

  public:
    static constexpr std::size_t kDefaultKept = 100;

    // Keeps `keptPerCode` findings of each code; 0 keeps all.
    explicit FindingList(std::size_t keptPerCode = kDefaultKept);

    // Counts the finding (the count stops at its maximum) and keeps it when it is among the
    // first of its code in file order.
    void Add(const Finding& finding);

    // Whether a finding of `code` at `line` added now would be kept. A producer of many
    // findings asks this first, so as not to build values that would be dropped.
    bool Keeps(FindingCode code, std::uint64_t line) const;

    // Counts `count` findings of `code` that would not be kept (Keeps answered false for each).
    void CountOnly(FindingCode code, std::uint64_t count = 1);

    std::uint64_t Count(FindingCode code) const;

    // The kept findings of one code in file order, each made as it is read (so a reference to
    // one lives as long as the statement that read it, or the variable bound to it).
    class KeptView
    {
      public:
        class Iterator
        {
          public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Finding;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Finding;

            Iterator() = default;
            Finding operator*() const;
            Iterator& operator++();
            Iterator operator++(int);
            bool operator==(const Iterator& other) const
            {
                return m_block == other.m_block && m_index == other.m_index;
            }

          private:
            friend class KeptView;
            Iterator(const FindingList* list, FindingCode code, std::size_t block)
                : m_list(list), m_code(code), m_block(block)
            {}

            const FindingList* m_list = nullptr;
            FindingCode m_code = FindingCode::LfLineEnds;
            std::size_t m_block = 0;
            std::size_t m_index = 0;
        };

        Iterator begin() const { return {m_list, m_code, 0}; }
        Iterator end() const
        {
            return {m_list, m_code, m_list->m_kept[IndexOf(m_code)].Blocks().size()};
        }
        std::size_t size() const { return m_list->m_kept[IndexOf(m_code)].Size(); }
        bool empty() const { return size() == 0; }
        Finding front() const;
        Finding back() const;
        // The finding at `index` (past the end: a finding of the code without line or values);
        // walks the blocks, for a few look-ups (iterate to read them all).
        Finding operator[](std::size_t index) const;

      private:
        friend class FindingList;
        KeptView(const FindingList* list, FindingCode code) : m_list(list), m_code(code) {}

        const FindingList* m_list;
        FindingCode m_code;
    };
    KeptView Kept(FindingCode code) const;

    // Calls `visit` with every kept finding in file order: by line, then by code order, then as
    // added. The finding passed lives until `visit` returns.
    void ForEach(const std::function<void(const Finding&)>& visit) const;

    // Every kept finding in file order, as ForEach visits them, all at once: for short lists.
    std::vector<Finding> All() const;

    // The number of kept findings of all codes.
    std::size_t KeptTotal() const;

    // Whether any finding of error severity was counted.
    bool HasError() const;

    std::size_t KeptPerCode() const { return m_keptPerCode; }

  private:
    static constexpr std::uint16_t kManyValues = 0xFFFF;

    std::uint64_t StoreValues(const std::vector<std::string>& values);
    // The bytes the values of `record` take in m_values.
    std::uint64_t StoredSize(const Record& record) const;
    // Fills `finding` (its code set) from `record`, reusing the strings it holds.
    void Read(const Record& record, Finding& finding) const;
    // Writes the values of the kept records afresh, leaving out those of dropped ones.
    void CompactValues();

    std::size_t m_keptPerCode;
    std::array<std::uint64_t, kFindingCodeCount> m_counts{};
    std::array<Run, kFindingCodeCount> m_kept;
    std::vector<char> m_values;       // each value as its length (7 bits a byte) and its bytes
    std::uint64_t m_droppedBytes = 0; // of m_values, held by findings no longer kept
};

} // namespace engine

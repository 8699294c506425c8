#pragma once

// The structure checks: the faults of a file's card structure that the error tally does not
// count (a missing Start or Terminate line, sections out of order, a wrong Terminate count, a
// broken sequence, Directory Entries and Parameter Data lines that disagree, a Global parameter
// of the wrong form, ...). They are fed the lines of one scan, once, in file order, and add their
// findings to a FindingList.
//
// Columns count from 1. Column 73 holds the section letter (S, G, D, P or T, upper case); a line
// with another letter, or shorter than 73 columns, has none and is passed over by every check
// but after-terminate (and start-missing, which notes an F there: the compressed form).

#include "engine/base/piece_buffer.h"
#include "engine/checks/repair.h"
#include "engine/record/findings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What the scan knows of one line when it hands it to the checks.
struct LineFacts
{
    std::uint64_t Number = 0;        // line number as read, 1 for the first (every line counts)
    std::string_view Head;           // the line's first min(length, 80) bytes
    std::uint64_t Length = 0;        // the line's full length in bytes
    std::uint64_t ControlColumn = 0; // 1-based column of the first byte below 32 or equal to 127
                                     // anywhere in the line, or above 127 in columns 1-72; 0
                                     // when none
    std::int32_t Sequence = -1;      // the number in columns 74-80 when they are 7 columns of
                                     // blanks then 1 to 7 digits ("0000012", "     12"); -1
                                     // otherwise
};

// One object per scan. Does not throw on any content; allocates only while tables grow (the
// Global text, the Directory Entries, the stretches of P lines that do not agree with them),
// never per ordinary line.
//
// A line told without its `Sequence` (-1) is read more closely by the checks themselves: its
// columns 74-80, and its first 80 columns for control characters, so that for such a line
// `ControlColumn` need only tell those beyond column 80.
//
// Memory: 24 bytes per Directory Entry (past 65,536 entries in whole 2 MB pages, so up to 2 MB
// more), and up to 8 more for two tables of entry indices when the entries do not come in
// rising order of number and of pointer; the P lines of a sound file cost nothing more, each being
// taken up by the entry it points back to as it comes. P lines that do not agree with the entries
// are kept as stretches (24 bytes each), and P numbers that do not rise, a bit per number (at
// most 1.25 MB).
//
// parameter-type compares an entry's entity type with its P line when that line comes. For an
// entry read after that line (its D lines after P lines: sections out of order), the line's type
// is known only when the line was not taken up by an entry read before it.
class StructureChecks
{
  public:
    explicit StructureChecks(FindingList& findings);
    ~StructureChecks();

    StructureChecks(const StructureChecks&) = delete;
    StructureChecks& operator=(const StructureChecks&) = delete;

    // Every line of the file in order, lines without a section letter included. `Head` holds
    // at most 80 bytes and is only read during the call.
    void Line(const LineFacts& line);

    // The delimiters of the Global section as parsed (`ParamDelimiterChar`,
    // `RecordDelimiterChar`): "," and ";" when empty, and until this is called. A delimiter of
    // more than one character matches no character. Call it before the P lines come.
    void SetDelimiters(std::string_view param, std::string_view record);

    // At the end, once: the checks of the whole file (the Terminate counts, the Global
    // parameters, read with the delimiters the Global section declares, and the agreement of
    // Directory Entries and P lines). `readToEnd` is false when the scan stopped early: the
    // checks that need the whole file (terminate-missing, terminate-count, directory-odd, the
    // range tests of directory-pointer, and start-missing for a file without any section
    // letter) are then left out; the others judge the lines read.
    void Finish(bool readToEnd);

    // The most bytes the Directory/Parameter tables have held at once so far (their capacity,
    // Finish's own tables included), for tests and benchmarks.
    std::size_t KeptBytes() const;

    // Plans the repairs of the copy as well: `Finish` (of a file read to its end) fills `plan`
    // with what the file itself confirms, and adds one report to `repairs` per repair (in the
    // code of the finding repaired). Call before the first line.
    void PlanRepairs(RepairPlan& plan, FindingList& repairs);

    // Told by the scan: a short record (a line of fewer than 73 columns ending in the section
    // letter `letter` and the next sequence number of that section) that the copy keeps as a
    // card, before the line itself is told.
    void ShortRecord(char letter, std::uint32_t number);

  private:
    struct RepairTracker;
    // What is kept of one Directory Entry, 24 bytes: its number (the sequence number of its
    // first line), Parameter Data pointer and line count, entity type, the low 32 bits of the
    // line number of its first line (the high bits are kept once for all entries, as entries
    // come in line order), and its state: flags, and how many of its P lines (those numbered
    // pointer, pointer + 1, ...) have come in turn, each pointing back to it. In a sound file
    // every P line is taken up that way, so nothing else is kept of the P lines.
    struct Entry
    {
        std::uint32_t Number;
        std::uint32_t Pointer;
        std::uint32_t Count;
        union
        {
            std::int32_t Type;   // while reading
            std::uint32_t Tally; // at the end, when runs name it: what they tell of it
        };
        std::uint32_t LineLow;
        std::uint32_t State; // bits 0-23: P lines taken up; bits 24-31: flags
    };
    static_assert(sizeof(Entry) == 24);

    // A stretch of P lines that were not taken up by the entry they point back to (they name
    // no entry known then, or came out of turn): consecutive P numbers on consecutive lines with
    // the same back pointer. The entity type of its first line is kept for an entry read after
    // that line.
    struct Run
    {
        std::uint64_t FirstLine; // line number of the first P line
        std::uint32_t First;     // P number of the first line
        std::uint32_t Length;    // number of lines
        std::int32_t Back;       // the back pointer (columns 66-72), the least int32 if unread
        union
        {
            std::int32_t Type;   // the first line's entity type (columns 1-64), likewise
            std::uint32_t Named; // at the end: the entry the back pointer names
        };
    };
    static_assert(sizeof(Run) == 24);

    // Entries are kept in blocks, so that a growing table is never copied.
    static constexpr unsigned kBlockShift = 12;
    static constexpr std::size_t kBlockEntries = std::size_t{1} << kBlockShift;
    static constexpr std::size_t kBlockBytes = kBlockEntries * sizeof(Entry);

    Entry& EntryAt(std::size_t index)
    {
        return m_blocks[index >> kBlockShift][index & (kBlockEntries - 1)];
    }
    const Entry& EntryAt(std::size_t index) const
    {
        return m_blocks[index >> kBlockShift][index & (kBlockEntries - 1)];
    }
    std::uint64_t EntryLine(std::size_t index) const;
    [[gnu::cold]] void MakeRoomForEntry(std::uint64_t line);

    // An 8-column field that mostly repeats from entry to entry (the entity type, the line
    // count), read as a card's integer fields are: the last texts read are remembered with
    // their values.
    [[gnu::always_inline]] inline bool ReadRepeatedField(const char* field, std::int32_t& value);

    // Whether a finding of `code` at `line` is worth building: when it would not be kept, it
    // is only counted.
    bool Wanted(FindingCode code, std::uint64_t line);

    // What is read of a line told without its sequence number.
    struct ReadLine
    {
        std::uint32_t Number;
        bool NumberRead;
        std::uint64_t ControlColumn;
    };

    // The rare cases of each line, out of the way of the common ones.
    [[gnu::cold]] ReadLine ReadLineItself(const LineFacts& line);
    [[gnu::cold]] void AfterTerminateLine(const LineFacts& line);
    [[gnu::cold]] void OtherLetter(const LineFacts& line);
    [[gnu::cold]] void FirstOrOutOfOrder(const LineFacts& line, int section);
    [[gnu::cold]] void SequenceFinding(const LineFacts& line, int section, bool readable,
                                       std::uint32_t number);
    [[gnu::cold]] void LineFaults(const LineFacts& line, std::uint64_t controlColumn);
    [[gnu::cold]] void CheckStatusNumber(const LineFacts& line);
    [[gnu::cold]] void PointerFinding(const LineFacts& line);
    [[gnu::cold]] void CompareTypeFields(const LineFacts& line);
    [[gnu::cold]] void CountFinding(const LineFacts& line);
    [[gnu::cold]] bool IsNewAmongSeen(std::uint32_t number);
    [[gnu::cold]] void AddToRuns(const LineFacts& line, std::uint32_t number, bool backRead,
                                 std::int32_t back);

    // Whether a D line opens an entry: an odd number does; a line whose number cannot be read
    // opens one unless the line before opened one.
    bool OpensEntry(bool numberRead, std::uint32_t number) const
    {
        return numberRead ? (number & 1) != 0 : !m_entryOpen;
    }
    [[gnu::always_inline]] inline void DirectoryLine(const LineFacts& line, bool numberRead,
                                                     std::uint32_t number);
    [[gnu::always_inline]] inline void ParameterLine(const LineFacts& line, std::uint32_t number);
    bool IsNewParameterNumber(std::uint32_t number);
    Entry* OwnerNamed(std::int32_t back);
    std::size_t EntryNamedWhileReading(std::int32_t back);
    void CompareTypesAtCursor(const LineFacts& line, std::uint32_t number);
    void CompareTypesWithEntries(const LineFacts& line, std::uint32_t number);
    void CompareType(Entry& entry, const LineFacts& line, int& typeRead, std::int32_t& type);
    [[gnu::cold]] void TypeFinding(const Entry& entry, const LineFacts& line, bool typeRead,
                                   std::int32_t type);

    // Tables of entry indices, sorted by number or by pointer, for when the entries are not in
    // that order as read.
    void IndexByNumber(std::size_t count);
    void IndexByPointer(std::size_t count);
    std::size_t FirstEntryNamed(std::int64_t number, std::size_t& hint) const;
    // At the end: an entry other than `named` whose range holds P number `number`, looked for
    // among the few pointing nearest before it; the index, or -1 when there is none.
    std::size_t EntryWhoseRangeHolds(std::int64_t number, std::uint32_t named, std::size_t& hint);

    // The P numbers seen, one bit each, once they stop rising (and at the end when needed).
    void StartSeenNumbers();
    void MarkSeen(std::uint32_t first, std::uint32_t count);

    void CheckTerminateCounts();
    void CheckGlobal();
    // The Directory/Parameter checks at the end, in their order: the runs sorted by number and
    // the entries by number; parameter-type of entries read after their P line; the entry each
    // run names; the ranges confirmed; parameter-back-pointer; the range tests.
    void CheckDirectoryAndParameters(bool readToEnd);
    void OrderForTheEnd();
    void CompareTypesOfLateEntries();
    void NameEntriesOfRuns();
    void ConfirmRanges();
    void ReportBackPointers();
    void MakeRangeTables();
    void TestRanges();
    // Whether the entry's pointer and line count were read, each at least 1.
    static bool HasRange(const Entry& entry);
    static std::int64_t RangeFirst(const Entry& entry) { return std::int64_t{entry.Pointer}; }
    static std::int64_t RangeLast(const Entry& entry)
    {
        return std::int64_t{entry.Pointer} + std::int64_t{entry.Count} - 1;
    }
    // Whether no earlier entry has the entry's number (a back pointer names the first).
    bool IsFirstWithNumber(const Entry& entry) const;
    // The run holding P number `number`, if any (the runs sorted by number).
    const Run* RunHolding(std::int64_t number, std::size_t& hint) const;
    // Whether P line `number` of `run` has a parameter-back-pointer finding, and how many of its
    // lines `first` to `last` have one.
    bool LineIsBlamed(const Run& run, std::int64_t number) const;
    std::uint64_t BlamedLinesOf(const Run& run, std::int64_t first, std::int64_t last) const;
    // The directory-pointer findings of entries whose range is not the P lines pointing back
    // (indices of entries whose findings are kept), each naming the lines that do point back.
    void ReportDisowned(const std::vector<std::uint32_t>& disowned);
    // The P numbers pointing back to an entry: the lines it took up in turn, then those of the
    // runs naming it, as one span from the first to the last.
    struct BackPointerSpan
    {
        std::uint32_t Entry;
        std::uint32_t First = 0;
        std::uint32_t Last = 0;
        std::uint64_t Lines = 0; // 0 when no line points back to it
        bool Unbroken = true;    // the lines follow one another without a gap
    };
    // One span for each of `entries` (sorted, distinct), in their order.
    std::vector<BackPointerSpan> BackPointerSpans(const std::vector<std::uint32_t>& entries) const;

    // Repairs: the lines told, and the plan made at the end of a file read to its end
    // (repair_planning.cpp).
    [[gnu::cold]] void TrackForRepair(const LineFacts& line, int section, bool numberRead,
                                      std::uint32_t number, std::uint64_t controlColumn);
    void CountPlace(int section, std::uint64_t line, bool numberRead, std::uint32_t number);
    void PlanAtTheEnd();
    void PlanTerminate();
    // Whether a line of the section is lost: a number 1 to n that no line holds or is given.
    bool LostLine(int section) const;
    void PlanOrder();
    void PlanPointers();
    // An entry whose pointer or count is wrong, and the P lines that point back to it.
    struct PointerRun
    {
        std::uint32_t Entry;
        std::uint32_t First;
        std::uint32_t Last;
    };
    // The entries whose pointer or count may be repaired, in order; none when the P numbers
    // cannot all be told.
    std::vector<std::uint32_t> PointerCandidates();
    // For each candidate, the one unbroken run of P lines that point back to it, when the file
    // confirms it.
    std::vector<PointerRun> PointerRuns(const std::vector<std::uint32_t>& candidates);
    // Repairs the runs that no other entry's range holds, until none is left that can be.
    void RepairPointers(const std::vector<PointerRun>& runs);
    // Sets an entry's pointer and count to the P lines `first` to `last`, which point back to
    // it: patches, reports, and the entry's new range. False when too many patches were planned.
    bool RepairPointer(std::uint32_t entry, std::uint32_t first, std::uint32_t last);
    void PlanBackPointers();
    // The one entry other than the second argument whose confirmed range holds a P number; none
    // when none does, or when two do.
    using HolderOf = std::function<std::size_t(std::int64_t, std::uint32_t)>;
    bool PlanBackPointersOf(const Run& run, const HolderOf& holderOf);
    void PlanTypes();
    void PlanHollerith();
    bool AddPatch(LinePatch patch);
    // Whether the entry's range is confirmed: the P lines at its ends point back to it and
    // those beside it do not (an entry that took up its whole range and that no run names
    // among them).
    bool RangeConfirmed(const Entry& entry) const;
    // Whether the directory confirms the range of the entry at `index` for a back pointer's
    // repair: see PlanBackPointers.
    bool RangeConfirmedByDirectory(std::size_t index) const;
    // The line of an entry's second D line.
    std::uint64_t SecondLineOf(std::size_t index) const;
    // The index of an entry.
    std::size_t IndexOf(const Entry& entry) const;

    std::size_t CurrentKeptBytes() const;
    void NoteKept();

    FindingList& m_findings;

    char m_paramDelimiter = ',';
    char m_recordDelimiter = ';';
    bool m_paramDelimiterUsable = true;
    bool m_recordDelimiterUsable = true;

    // Lines with each section letter (S, G, D, P, T), and the sequence number each expects next.
    std::uint64_t m_lineCounts[5] = {};
    std::uint64_t m_expected[5] = {1, 1, 1, 1, 1};

    std::uint64_t m_lineCount = 0; // lines told so far
    bool m_sawLetter = false;      // a line with a section letter (or the compressed form's C) was
                                   // read
    int m_previousSection = 0; // section of the last line with a letter, before the first T line
    bool m_afterTerminate = false;
    std::uint64_t m_afterLines = 0; // lines that are not empty after the first T line
    std::uint64_t m_afterCards = 0; // those of them with a section letter (the copy keeps them)
    std::uint64_t m_firstAfterLine = 0;
    std::uint64_t m_lastDirectoryLine = 0;

    // The first T line: its line number and columns 1 to 32.
    std::uint64_t m_terminateLine = 0;
    std::string m_terminateCounts;

    // Columns 1-72 of the G lines one after another, and the line number of each G line.
    std::string m_globalText;
    std::vector<std::uint64_t> m_globalLines;

    // The entry being read: whether its first line was kept, and its type field as written.
    bool m_entryOpen = false;
    std::uint64_t m_entryTypeField = 0;

    // Field texts read lately, by a hash of the text, with their values; at first as if eight
    // NUL bytes (no integer) had been read.
    struct FieldMemo
    {
        std::uint64_t Word = 0;
        std::int32_t Value = 0;
        bool Read = false;
    };
    static constexpr unsigned kFieldMemoBits = 5;
    FieldMemo m_fieldMemo[1u << kFieldMemoBits];
    [[gnu::cold]] static void Remember(FieldMemo& memo, const char* field);

    // The back pointer of the last P line: columns 65-72 (65 made a blank) and their value; at
    // first as if a blank and seven NUL bytes (no integer) had been read.
    std::uint64_t m_backWord = ' ';
    std::int32_t m_back = 0;
    bool m_backRead = false;

    // The blocks, in order. The first kHeapBlocks come from the heap one by one (a small file
    // keeps a small table); later ones are carved, kGroupBlocks at a time, from groups mapped in
    // whole huge pages, so that a large table costs a page fault per 2 MB rather than per 4 kB.
    static constexpr std::size_t kHeapBlocks = 16;
    static constexpr std::size_t kGroupBlocks = 64; // 6 MB: three 2 MB pages
    std::vector<Entry*> m_blocks;
    std::vector<std::unique_ptr<Entry[]>> m_heapBlocks;
    std::vector<PieceBuffer> m_blockGroups;
    std::size_t m_entryCount = 0;
    // Entry indices from which the line numbers' high 32 bits are 1, 2, ...
    std::vector<std::uint32_t> m_lineEpochs;
    // Whether the entries as read have rising numbers (all read) and pointers (all valid);
    // otherwise these tables order them, made again while reading when the entries have
    // doubled.
    bool m_numbersRising = true;
    bool m_pointersRising = true;
    std::uint32_t m_lastNumber = 0;
    std::uint32_t m_lastPointer = 0;
    std::vector<std::uint32_t> m_byNumber;
    std::size_t m_numberIndexed = 0;
    std::vector<std::uint32_t> m_byPointer;
    std::size_t m_pointerIndexed = 0;
    // In pointer order, the first entry pointing beyond the last P number looked up (made
    // afresh after entries were added), and its pointer.
    std::size_t m_pointerCursor = 0;
    bool m_pointerCursorStale = true;
    std::uint32_t m_pointerQuery = 0;
    std::uint64_t m_nextPointer = 0;
    // The entry last found named by a back pointer (it is the first with its number; blocks
    // never move), where the next P line mostly goes.
    std::size_t m_owner = 0;
    Entry* m_ownerEntry = nullptr;
    std::size_t m_numberHint = 0;
    std::size_t m_typesPending = 0;  // entries whose type awaits their P line
    std::size_t m_ranges = 0;        // entries with a pointer and a line count
    std::size_t m_rangesTakenUp = 0; // those whose every P line was taken up

    std::vector<Run> m_runs;

    // P numbers: while they only rise, the highest tells a repeated one; after a number below
    // it, a bit per number does (the numbers have at most 7 digits: 1.25 MB at most).
    bool m_anyParameterNumber = false;
    std::uint32_t m_highestParameterNumber = 0;
    bool m_seenStarted = false;
    std::vector<std::uint64_t> m_seen;
    // At the end, when some range needs them: the P lines with a back-pointer finding, a bit
    // per number, and the bits of each table counted per 512 numbers.
    std::vector<std::uint64_t> m_blamed;
    std::vector<std::uint32_t> m_seenRank;
    std::vector<std::uint32_t> m_blamedRank;

    std::size_t m_peakKept = 0;

    // When the repairs are planned: what the lines tell of them as they come, the plan and the
    // reports.
    std::unique_ptr<RepairTracker> m_repair;
    RepairPlan* m_plan = nullptr;
    FindingList* m_repairs = nullptr;
};

} // namespace engine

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

#include "engine/findings.h"

#include <cstddef>
#include <cstdint>
#include <map>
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
    std::uint64_t ControlColumn = 0; // 1-based column of the first byte below 32 or 127 beyond
                                     // column 80; 0 when none or the line is at most 80 long
};

// One object per scan. Does not throw on any content; allocates only while tables grow (the
// Global text, one entry per two D lines, one run per stretch of P lines), never per ordinary
// line.
class StructureChecks
{
  public:
    explicit StructureChecks(FindingList& findings);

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

  private:
    // What is kept of one Directory Entry (24 bytes): its number (the sequence number of its
    // first line), entity type, Parameter Data pointer and line count, the line number of its
    // first line (48 bits) and flags saying which of these could be read.
    struct Entry
    {
        std::uint32_t Number = 0;
        std::int32_t Pointer = 0;
        std::int32_t Count = 0;
        std::int32_t Type = 0;
        std::uint32_t LineLow = 0;
        std::uint16_t LineHigh = 0;
        std::uint8_t Flags = 0;
        std::uint8_t Spare = 0;
    };
    static_assert(sizeof(Entry) == 24);

    // A stretch of P lines that take part in the Directory/Parameter checks: consecutive P
    // numbers on consecutive lines with the same back pointer. A run also starts at every P line
    // that an entry read before it points to, so that the entity type of such a line is kept
    // (only the first line's type is). An entry read after the P line it points to (a file
    // whose D lines come late) has its entity type compared only where that line starts a run.
    struct Run
    {
        std::uint64_t FirstLine = 0; // line number of the first P line
        std::uint32_t First = 0;     // P number of the first line
        std::uint32_t Length = 0;    // number of lines
        std::int32_t Back = 0;       // the back pointer (columns 66-72)
        std::int32_t Type = 0;       // the first line's entity type (columns 1-64)
        std::uint32_t Named = 0;     // at the end: the entry the back pointer names
        std::uint8_t Flags = 0;
    };

    // Whether a finding of `code` at `line` is worth building: when it would not be kept, it
    // is only counted.
    bool Wanted(FindingCode code, std::uint64_t line);

    void CheckSequence(int section, const LineFacts& line, std::uint32_t& number, bool& readable);
    void CheckControlCharacters(const LineFacts& line);
    void DirectoryLine(const LineFacts& line, bool numberRead, std::uint32_t number);
    void ParameterLine(const LineFacts& line, std::uint32_t number);
    bool IsNewParameterNumber(std::uint32_t number);
    bool IsKnownPointer(std::uint32_t number);
    void UpdatePointerIndex();

    void CheckTerminateCounts();
    void CheckGlobal();
    void CheckDirectoryAndParameters(bool readToEnd);

    FindingList& m_findings;

    char m_paramDelimiter = ',';
    char m_recordDelimiter = ';';
    bool m_paramDelimiterUsable = true;
    bool m_recordDelimiterUsable = true;

    // Lines with each section letter (S, G, D, P, T), and the sequence number each expects next.
    std::uint64_t m_lineCounts[5] = {};
    std::uint64_t m_expected[5] = {1, 1, 1, 1, 1};

    bool m_sawLetter = false;  // a line with a section letter (or an F) was read
    int m_previousSection = 0; // section of the last line with a letter, before the first T line
    bool m_afterTerminate = false;
    std::uint64_t m_afterLines = 0; // lines that are not empty after the first T line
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
    char m_entryTypeText[8] = {};
    std::size_t m_entryTypeLength = 0;

    std::vector<Entry> m_entries;
    std::vector<Run> m_runs;
    // Indices of the entries read before the latest P lines, by pointer (4 bytes per entry);
    // at the end the same room counts each entry's lines that point back into its range.
    std::vector<std::uint32_t> m_byPointer;
    std::size_t m_indexedEntries = 0;
    std::size_t m_pointerCursor = 0;

    // P numbers seen, for telling a repeated number: while they only rise, the runs themselves
    // (in rising order) tell it; after a number below the highest, this map of covered
    // stretches (first to last) does.
    bool m_anyParameterNumber = false;
    std::uint32_t m_highestParameterNumber = 0;
    bool m_numbersOutOfOrder = false;
    std::map<std::uint32_t, std::uint32_t> m_covered;
};

} // namespace engine

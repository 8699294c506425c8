#pragma once

// The line splitter and per-line work of a scan: the bytes of the file cut into lines, each
// line checked, counted and (when a copy is made) mended into the copy. Used by the scan of a
// file and by the mending of a repaired copy; private to the scan. Its names have internal
// linkage, as the rest of each file that includes it: the compiler then inlines the per-line
// work into the loop over the bytes (with outside linkage it kept them as calls, and a scan took
// 13 % more instructions).

#include "engine/base/byte_search.h"
#include "engine/base/card_fields.h"
#include "engine/base/numbers.h"
#include "engine/base/text.h"
#include "engine/checks/entity_checks.h"
#include "engine/checks/global_section.h"
#include "engine/checks/repair.h"
#include "engine/checks/structure_checks.h"
#include "engine/record/analysis.h"
#include "engine/record/findings.h"
#include "engine/scan/copy_writer.h"
#include "engine/scan/scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

namespace { // NOLINT(google-build-namespaces): see above

// Card columns: 72 of data, the section letter in 73, the sequence number from 74 on.
using card::kDataColumns;
using card::kLetterOffset;
using card::kSequenceOffset;
using card::SevenColumnNumber;
constexpr std::size_t kCardColumns = card::kColumns;

// Entity types whose reals the decimal-comma mending joins, and how many delimiters it passes
// over first: the type number and the integers at the head of a rational B-spline curve (K, M,
// PROP1 to PROP4) and surface (K1, K2, M1, M2, PROP1 to PROP5).
constexpr std::int32_t kSplineCurve = 126;
constexpr std::int32_t kSplineSurface = 128;
constexpr std::int32_t kColorDefinition = 314;
constexpr std::int16_t kSplineCurveSkip = 6;
constexpr std::int16_t kSplineSurfaceSkip = 9;

// The entity type number at the head of an entity's first field, made a 16-bit integer; empty
// when out of range. Most fields are plain digits ("110"), read here directly; anything else
// goes through the full number reader and rounding.
inline std::optional<std::int16_t> EntityTypeOf(std::string_view field)
{
    if (!field.empty() && field.size() <= 4) {
        std::int32_t value = 0;
        bool plain = true;
        for (char c : field) {
            const auto digit = static_cast<unsigned>(c - '0');
            if (digit > 9) {
                plain = false;
                break;
            }
            value = value * 10 + static_cast<std::int32_t>(digit);
        }
        if (plain)
            return static_cast<std::int16_t>(value);
    }
    return RoundHalfEven(LeadingNumber(field), IntWidth::Bits16);
}

// Splits the bytes of the file into lines and does the per-line work; one object per scan.
// A line that lies whole inside one piece of the file is taken where it stands; only a line
// that crosses pieces is assembled, keeping its first 73 bytes and reading the number after them
// as it streams by, so that memory stays bounded whatever a line's length.
class Scanner
{
  public:
    Scanner(AnalysisState& state, AnalysisResult& result, CopyWriter* copy, FindingList& findings)
        : m_state(state), m_result(result), m_copy(copy), m_findings(findings)
    {}

    // Lines end at LF from now on (a file without CR), or at CR and CR LF (the default).
    void EndLinesAtLineFeed(bool atLineFeed) { m_lineEnd = atLineFeed ? '\n' : '\r'; }

    // Lines end at LF for now, but a CR anywhere stops the reading (Feed answers false and
    // CarriageReturnSeen true): the file must then be read as written. The lines are searched
    // for it only when they have a byte below 32 other than their end, which their own search
    // shows, so a file without CR is not searched twice.
    void WatchForCarriageReturn() { m_watchCr = true; }
    bool CarriageReturnSeen() const { return m_crSeen; }

    // Takes the next bytes of the file. Returns false once a line has failed. A function of its
    // own, called once a piece: inlined into its caller, it left the per-line work as calls.
    [[gnu::noinline]] bool Feed(const char* data, std::size_t size)
    {
        const char* const end = data + size;
        const char lineEnd = m_lineEnd;
        while (data < end) {
            if (m_skipLineFeed) {
                m_skipLineFeed = false;
                if (*data == '\n') {
                    ++data;
                    ++m_crLfPairs;
                    continue;
                }
            }
            if (!m_lineOpen) {
                // The common case: the whole line is in this piece, and nothing in it but its
                // end is a control character or beyond ASCII.
                const char* special = end - data > static_cast<std::ptrdiff_t>(kCardColumns) &&
                                              PlainCard(data, lineEnd)
                                          ? data + kCardColumns
                                          : FindSpecial(data, end);
                if (special != end && *special == lineEnd) {
                    const std::string_view line(data, static_cast<std::size_t>(special - data));
                    ++m_endedLines;
                    data = special + 1;
                    m_skipLineFeed = lineEnd == '\r';
                    ++m_lineNumber;
                    if (!WholeLine(line, true))
                        return Stopped(data, end);
                    continue;
                }
            }
            const char* found = FindByte(data, end, lineEnd);
            const char* cr = found == end ? nullptr : found;
            if (cr && !m_lineOpen) {
                // A whole line with something special in it.
                const std::string_view line(data, static_cast<std::size_t>(cr - data));
                ++m_endedLines;
                data = cr + 1;
                m_skipLineFeed = lineEnd == '\r';
                ++m_lineNumber;
                if (!WholeLine(line, false))
                    return Stopped(data, end);
                continue;
            }
            const char* stop = cr ? cr : end;
            Append(data, static_cast<std::size_t>(stop - data));
            if (m_crSeen) [[unlikely]]
                return false;
            m_lineOpen = true;
            data = stop;
            if (cr) {
                ++data;
                ++m_endedLines;
                m_skipLineFeed = lineEnd == '\r';
                if (!EndAssembledLine())
                    return Stopped(data, end);
            }
        }
        return true;
    }

    // The kind of line ends the file has: "CRLF", "CR" or "LF" when all are of one kind,
    // "mixed" when there are several, "none" when there is no CR and no LF. `lineFeedEnds`: the
    // lines were read ending at LF.
    std::string LineEnds(bool lineFeedEnds) const
    {
        std::uint64_t crLf = 0;
        std::uint64_t loneCr = 0;
        bool loneLf = m_loneLineFeed;
        if (lineFeedEnds) {
            loneLf = loneLf || m_endedLines > 0;
        } else {
            crLf = m_crLfPairs;
            loneCr = m_endedLines - m_crLfPairs;
        }
        const int kinds = (crLf > 0) + (loneCr > 0) + (loneLf ? 1 : 0);
        if (kinds > 1)
            return "mixed";
        if (crLf > 0)
            return "CRLF";
        if (loneCr > 0)
            return "CR";
        return loneLf ? "LF" : "none";
    }

    // After a stop: the bytes of the piece that Feed did not read, [data, data + size).
    const char* RestAfterStop(std::size_t& size) const
    {
        size = m_restSize;
        return m_rest;
    }

    // After a stop, the rest of the file is looked at only for its line ends, so that `LineEnds`
    // describes the whole file. In a file read with LF line ends, the caller sees to a CR.
    void CountLineEnds(const char* data, std::size_t size)
    {
        const char* const end = data + size;
        if (m_lineEnd == '\n') {
            m_endedLines += static_cast<std::uint64_t>(std::count(data, end, '\n'));
            return;
        }
        bool afterCr = m_skipLineFeed;
        for (; data < end; ++data) {
            if (*data == '\r') {
                ++m_endedLines;
                afterCr = true;
                continue;
            }
            if (*data == '\n') {
                if (afterCr)
                    ++m_crLfPairs;
                else
                    m_loneLineFeed = true;
            }
            afterCr = false;
        }
        m_skipLineFeed = afterCr;
    }

    // Whether a line ended at an LF in a file read with LF line ends.
    bool LineFeedsSeen() const { return m_lineEnd == '\n' && m_endedLines > 0; }

    // The input is at its end: a last line without an end is still a line.
    bool Finish()
    {
        if (m_lineOpen)
            return EndAssembledLine();
        return true;
    }

    std::uint64_t LinesRead() const { return m_lineNumber; }
    // The records written without their padding (short records) read so far.
    std::uint64_t ShortRecords() const { return m_shortRecords; }
    void FinishChecks(bool readToEnd)
    {
        m_checks.Finish(readToEnd);
        if (m_entities)
            m_entities->Finish(readToEnd);
    }

    // Reads the entities' parameter data and D fields as well (the entity checks).
    void EnableEntityChecks() { m_entities = std::make_unique<EntityChecks>(m_findings); }

    // The checks plan the repairs of the copy too; short records are reported among them.
    void PlanRepairs(RepairPlan& plan, FindingList& repairs)
    {
        m_checks.PlanRepairs(plan, repairs);
        m_repairs = &repairs;
    }
    const ScanProblem& Problem() const { return m_problem; }

  private:
    bool Stopped(const char* data, const char* end)
    {
        m_rest = data;
        m_restSize = static_cast<std::size_t>(end - data);
        return false;
    }

    void Append(const char* data, std::size_t size)
    {
        if (m_watchCr && std::memchr(data, '\r', size)) [[unlikely]] {
            m_crSeen = true;
            return;
        }
        if (m_controlColumn == 0)
            m_controlColumn = FirstControlColumn(std::string_view(data, size), m_length + 1);
        if (m_lineEnd == '\r' && std::memchr(data, '\n', size))
            m_loneLineFeed = true;
        const std::uint64_t start = m_length;
        m_length += size;
        // The first 80 columns are kept (the checks look at the whole card).
        const std::size_t toHead = std::min(kCardColumns - m_headLength, size);
        if (toHead > 0) {
            std::memcpy(m_head + m_headLength, data, toHead);
            m_headLength += toHead;
        }
        // Columns 74 on: only the number at their head matters, read as it streams by.
        if (m_length > kSequenceOffset && !m_sequence.Done()) {
            const std::size_t skip =
                start < kSequenceOffset ? static_cast<std::size_t>(kSequenceOffset - start) : 0;
            m_sequence.Feed(std::string_view(data + skip, size - skip));
        }
    }

    // Hands a line that was read to the structure checks. `head` holds its first 80 columns.
    // `control` is the column of the line's first control character (0 for none), `sequence`
    // its number when columns 74-80 are blanks then digits (-1 otherwise).
    void Check(std::string_view head, std::uint64_t length, std::uint64_t control,
               std::int32_t sequence)
    {
        const LineFacts facts{m_lineNumber, head, length, control, sequence};
        m_checks.Line(facts);
        if (m_entities)
            m_entities->Line(facts);
    }

    // Adds a finding of the line being read, unless it would not be kept.
    void Note(FindingCode code, std::uint32_t column = 0, std::vector<std::string> values = {},
              FindingDetail detail = FindingDetail::None)
    {
        if (!m_findings.Keeps(code, m_lineNumber)) {
            m_findings.CountOnly(code);
            return;
        }
        m_findings.Add(Finding{code, m_lineNumber, column, std::move(values), detail});
    }

    void LineTooLong(std::uint64_t length)
    {
        CountFault(m_state.ErrorTally, ErrorSlot::LineTooLong, true);
        // The length is made text only for a finding that is kept.
        if (m_findings.Keeps(FindingCode::LineTooLong, m_lineNumber))
            m_findings.Add(
                Finding{FindingCode::LineTooLong, m_lineNumber, 81, {std::to_string(length)}});
        else
            m_findings.CountOnly(FindingCode::LineTooLong);
    }

    // A line whose section letter and number stand a few columns off column 73, written as the
    // card it is meant to be (with repair on or off: left out, its data would be lost): the
    // finding of the line as read, and the repair.
    [[gnu::cold]] [[gnu::noinline]] void ShiftedLetter(std::string_view line)
    {
        const std::size_t at = line.size() - 1 - card::kSequenceWidth;
        const std::string letter(1, line[at]);
        const std::string number = std::to_string(card::BlanksThenDigits(line.substr(at + 1)));
        const bool tooLong = line.size() > kCardColumns;
        if (tooLong) {
            LineTooLong(line.size());
        } else {
            CountFault(m_state.ErrorTally, ErrorSlot::MissingLine, true);
            Note(FindingCode::NoSectionLetter, static_cast<std::uint32_t>(at + 1),
                 {std::to_string(line.size()), letter, number}, FindingDetail::ShiftedLetter);
        }
        if (!m_repairs)
            return;
        const FindingCode code = tooLong ? FindingCode::LineTooLong : FindingCode::NoSectionLetter;
        if (m_repairs->Keeps(code, m_lineNumber))
            m_repairs->Add({code,
                            m_lineNumber,
                            static_cast<std::uint32_t>(at + 1),
                            {letter, number, std::to_string(line.size())},
                            FindingDetail::ShiftedLetter});
        else
            m_repairs->CountOnly(code);
    }

    // The sequence number of a line whose columns 74 on are not blanks then digits, read as
    // any number is; false (the scan stops) when it is beyond 32 bits. Apart from WholeLine, so
    // that the number reader's room is not made on every line.
    [[gnu::cold]] [[gnu::noinline]] bool ReadSequenceNumber(std::string_view line,
                                                            std::int32_t& sequence)
    {
        NumberReader number;
        if (line.size() > kSequenceOffset)
            number.Feed(line.substr(kSequenceOffset));
        const auto rounded = RoundHalfEven(number.Value(), IntWidth::Bits32);
        if (!rounded)
            return Stop(ScanStatus::SequenceNumberOutOfRange);
        sequence = *rounded;
        return true;
    }

    // `plain`: no byte of the line is a control character or beyond ASCII.
    [[gnu::always_inline]] bool WholeLine(std::string_view line, bool plain)
    {
        if (!plain && m_watchCr && Find(line, "\r") != line.npos) [[unlikely]] {
            m_crSeen = true;
            return false;
        }
        char shifted[kCardColumns];
        if (line.size() != kCardColumns && line.size() > kLetterOffset) [[unlikely]] {
            if (card::ShiftedLetterCard(
                    line, [this](std::size_t s) { return m_nextNumber[s]; }, shifted)) {
                ShiftedLetter(line);
                line = std::string_view(shifted, kCardColumns);
            }
        }
        m_controlColumn = plain ? 0 : FirstControlColumn(line);
        if (m_controlColumn != 0 && m_lineEnd == '\r' && Find(line, "\n") != line.npos)
            m_loneLineFeed = true;
        if (line.size() > kCardColumns)
            LineTooLong(line.size());
        std::int32_t sequence =
            line.size() == kCardColumns ? SevenColumnNumber(line.data() + kSequenceOffset) : -1;
        const std::int32_t plainSequence = sequence;
        // A card of 80 columns whose number is blanks then digits is copied as it stands (its
        // blanks made zeros), unless mended.
        const char* const card = sequence >= 0 ? line.data() : nullptr;
        if (sequence < 0 && !ReadSequenceNumber(line, sequence))
            return false;
        const char letter = line.size() > kLetterOffset ? line[kLetterOffset] : '\0';
        if (!ProcessLine(line.substr(0, kDataColumns), letter, sequence, card))
            return false;
        Check(line.substr(0, kCardColumns), line.size(), m_controlColumn, plainSequence);
        return true;
    }

    // One assembled line has been read: check it, count it and copy it.
    bool EndAssembledLine()
    {
        ++m_lineNumber;
        if (m_length > kCardColumns)
            LineTooLong(m_length);
        const auto sequence = RoundHalfEven(m_sequence.Value(), IntWidth::Bits32);
        const std::string_view data(m_head, std::min(m_headLength, kDataColumns));
        const char letter = m_headLength > kLetterOffset ? m_head[kLetterOffset] : '\0';
        const std::string_view head(m_head, m_headLength);
        const std::uint64_t length = m_length;
        const std::uint64_t control = m_controlColumn;
        m_headLength = 0;
        m_length = 0;
        m_controlColumn = 0;
        m_lineOpen = false;
        m_sequence.Reset();
        if (!sequence)
            return Stop(ScanStatus::SequenceNumberOutOfRange);
        if (!ProcessLine(data, letter, *sequence))
            return false;
        Check(head, length, control, -1);
        return true;
    }

    // `card`, when given, is the line as read: 80 columns whose last seven are blanks then
    // digits, which the copy takes over (blanks made zeros) unless the data part was mended.
    bool ProcessLine(std::string_view data, char letter, std::int32_t sequence,
                     const char* card = nullptr)
    {
        std::string_view written = data;
        switch (letter) {
        case 'S':
            SaturatingIncrement(m_result.SLineCount);
            m_result.SLines.emplace_back(TrimTrailingSpaces(data));
            m_nextNumber[0] = std::int64_t{sequence} + 1;
            break;
        case 'G':
            SaturatingIncrement(m_result.GLineCount);
            m_nextNumber[1] = std::int64_t{sequence} + 1;
            m_gPending = true;
            m_lastGLine = m_lineNumber;
            m_gLineStarts.push_back({m_gText.size(), m_lineNumber});
            m_gText.append(TrimTrailingSpaces(data));
            break;
        case 'D':
            SaturatingIncrement(m_result.DLineCount);
            m_nextNumber[2] = std::int64_t{sequence} + 1;
            if (m_gPending) {
                GlobalFailure failure = GlobalFailure::None;
                std::size_t surplus = 0;
                auto info = ParseGlobalSection(m_gText, m_state, &failure, &surplus);
                if (surplus < m_gText.size()) // text after the 26th parameter, counted
                    NoteSurplus(surplus);
                if (!info) {
                    m_problem.Global = failure;
                    return Stop(ScanStatus::GlobalSectionUnreadable);
                }
                m_result.GlobalInfo = std::move(*info);
                if (!m_delimitersSet) {
                    // The checks read the P lines with the first Global section's delimiters;
                    // a later block of G lines is no Global section of its own.
                    m_checks.SetDelimiters(m_state.ParamDelimiter, m_state.RecordDelimiter);
                    if (m_entities)
                        m_entities->SetGlobal(m_state.ParamDelimiter, m_state.RecordDelimiter,
                                              m_result.GlobalInfo.LineWeightGradations);
                    m_delimitersSet = true;
                }
                m_gText.clear();
                m_gLineStarts.clear();
                m_gPending = false;
            }
            break;
        case 'P':
            SaturatingIncrement(m_result.PLineCount);
            m_nextNumber[3] = std::int64_t{sequence} + 1;
            if (!ParameterLine(data, written))
                return false;
            break;
        case 'T':
            SaturatingIncrement(m_result.TLineCount);
            m_result.TLine = std::string(TrimTrailingSpaces(data));
            m_nextNumber[4] = std::int64_t{sequence} + 1;
            break;
        default:
            // No section letter (a short line, a blank line, a lower-case letter): left out,
            // unless it is a short record, which the copy keeps as a card.
            CountFault(m_state.ErrorTally, ErrorSlot::MissingLine, true);
            return NoLetter(data);
        }
        return WriteCard(data, written, letter, sequence, card);
    }

    // A line without a section letter. A short record (a line of fewer than 73 columns ending
    // in a section letter and the next sequence number of that section, as some writers leave
    // records without their padding) is written to the copy as a card, its data padded to 72
    // columns: left out, its data would be lost and the pointers to later lines wrong.
    bool NoLetter(std::string_view data)
    {
        constexpr std::size_t kTail = 1 + card::kSequenceWidth; // letter and number
        constexpr std::string_view kLetters = "SGDPT";
        if (data.size() >= kTail && data.size() <= kDataColumns) {
            const char letter = data[data.size() - kTail];
            const std::size_t section = kLetters.find(letter);
            const std::int32_t number =
                section == std::string_view::npos
                    ? -1
                    : SevenColumnNumber(data.data() + data.size() - card::kSequenceWidth);
            if (number >= 0 && number == m_nextNumber[section]) {
                Note(FindingCode::NoSectionLetter, 0,
                     {std::to_string(data.size()), std::string(1, letter), std::to_string(number)},
                     FindingDetail::ShortRecord);
                m_checks.ShortRecord(letter, static_cast<std::uint32_t>(number));
                ++m_shortRecords;
                if (m_repairs) {
                    if (m_repairs->Keeps(FindingCode::NoSectionLetter, m_lineNumber))
                        m_repairs->Add({FindingCode::NoSectionLetter,
                                        m_lineNumber,
                                        static_cast<std::uint32_t>(data.size() - kTail + 1),
                                        {std::string(1, letter), std::to_string(number),
                                         std::to_string(data.size())},
                                        FindingDetail::ShortRecord});
                    else
                        m_repairs->CountOnly(FindingCode::NoSectionLetter);
                }
                m_nextNumber[section] = std::int64_t{number} + 1;
                char padded[kDataColumns];
                card::ShortRecordColumns(data.substr(0, data.size() - kTail), letter, padded);
                const std::string_view cardData(padded, kDataColumns);
                return WriteCard(cardData, cardData, letter, number);
            }
        }
        Note(FindingCode::NoSectionLetter, 0, {}, NoLetterDetail(data));
        return true;
    }

    // Writes a line to the copy: its data part, letter, number in at least 7 digits, CR LF.
    // `card`, when given, is the line as read: 80 columns whose last seven are blanks then
    // digits, which the copy takes over (blanks made zeros) unless the data part was mended
    // (`written` is not `data`).
    bool WriteCard(std::string_view data, std::string_view written, char letter,
                   std::int32_t sequence, const char* card = nullptr)
    {
        if (m_copy) {
            // Data part, letter, number in at least 7 digits, CR LF.
            char* out = m_copy->Tail();
            if (card && written.data() == data.data()) {
                // The card as read; a number padded with blanks gets its zeros. Its seven
                // columns hold blanks then digits, and setting bit 4 makes a blank (0x20) a zero
                // (0x30) and leaves a digit as it is: no branch per column.
                // (Read from the card, not from what was just written: a load that straddles
                // fresh stores waits for them.)
                std::memcpy(out, card, kSequenceOffset);
                for (std::size_t column = kSequenceOffset; column < kCardColumns; ++column)
                    out[column] = static_cast<char>(card[column] | 0x10);
                out += kCardColumns;
            } else {
                std::memcpy(out, written.data(), written.size());
                out += written.size();
                *out++ = letter;
                out = AppendSequenceNumber(out, sequence);
            }
            *out++ = '\r';
            *out++ = '\n';
            m_copy->Advance(out);
            SystemError error;
            if (m_copy->Full() && !m_copy->HandOver(error))
                return Stop(ScanStatus::CopyWriteFailed, error);
        }
        return true;
    }

    // What a line without a section letter is, when it is one of the usual leftovers after the
    // Terminate line: an empty line, or the DOS end-of-file mark (a lone 0x1A byte).
    FindingDetail NoLetterDetail(std::string_view data) const
    {
        if (m_result.TLineCount == 0)
            return FindingDetail::None;
        if (data.empty())
            return FindingDetail::EmptyAfterTerminate;
        if (data == "\x1A")
            return FindingDetail::EndOfFileMark;
        return FindingDetail::None;
    }

    // Counts the entity that a P line begins and mends decimal commas; `written` then views the
    // mended data part (in a buffer of the scanner's, valid until the next line).
    bool ParameterLine(std::string_view data, std::string_view& written)
    {
        if (m_atEntityStart) {
            m_atEntityStart = false;
            const std::string& pd = m_state.ParamDelimiter;
            const std::string_view typeField = pd.empty() ? data : data.substr(0, Find(data, pd));
            const auto type = EntityTypeOf(typeField);
            if (!type)
                return Stop(ScanStatus::EntityTypeOutOfRange);
            if (*type < 0)
                return Stop(ScanStatus::NegativeEntityType);
            m_entityType = *type;
            if (m_entityType >= kEntityTypeCount) {
                CountFault(m_state.ErrorTally, ErrorSlot::EntityTypeUnknown);
                Note(FindingCode::EntityTypeUnknown, 1, {std::to_string(m_entityType)});
            } else {
                SaturatingIncrement(m_result.EntityCounts[static_cast<std::size_t>(m_entityType)]);
            }
        }
        const std::string& rd = m_state.RecordDelimiter;
        if (Contains(data, rd))
            m_atEntityStart = true;

        if (!m_state.CommaDecimals)
            return true;
        const std::string_view pd = m_state.ParamDelimiter;
        const bool spline = m_entityType == kSplineCurve || m_entityType == kSplineSurface;
        if (!spline && m_entityType != kColorDefinition)
            return true;
        std::int16_t skip = 0;
        if (spline) {
            ++m_splineLine;
            if (m_splineLine == 1) {
                m_commaToggle = false;
                skip = m_entityType == kSplineCurve ? kSplineCurveSkip : kSplineSurfaceSkip;
            }
        } else {
            m_commaToggle = false;
        }
        // The data part is at most 72 bytes: it is mended in the scanner's own buffer.
        std::memcpy(m_mended, data.data(), data.size());
        const std::size_t first =
            MendDecimalCommasInPlace(m_mended, data.size(), skip, m_commaToggle, pd);
        const std::string_view mended(m_mended, data.size());
        if (spline && Contains(mended, rd))
            m_splineLine = 0;
        if (first != 0) {
            written = mended;
            Note(FindingCode::CommaDecimal, static_cast<std::uint32_t>(first));
        }
        return true;
    }

    // The finding of a Global section with text after its 26th parameter, counted at the last
    // G line: it names the line and column where that text begins (`surplus`, its place in the
    // joined text) and its first characters.
    void NoteSurplus(std::size_t surplus)
    {
        const std::uint64_t line = m_lineNumber;
        m_lineNumber = m_lastGLine;
        if (m_findings.Keeps(FindingCode::GlobalParameterCount, m_lineNumber)) {
            const auto start =
                std::upper_bound(m_gLineStarts.begin(), m_gLineStarts.end(), surplus,
                                 [](std::size_t at, const GLineStart& g) { return at < g.Offset; });
            const GLineStart& where = start == m_gLineStarts.begin() ? *start : start[-1];
            constexpr std::size_t kShown = 20;
            std::string shown = m_gText.substr(surplus, kShown);
            if (m_gText.size() - surplus > kShown)
                shown += "...";
            Note(FindingCode::GlobalParameterCount, 0,
                 {std::to_string(where.Line), std::to_string(surplus - where.Offset + 1),
                  std::move(shown)});
        } else {
            m_findings.CountOnly(FindingCode::GlobalParameterCount);
        }
        m_lineNumber = line;
    }

    bool Stop(ScanStatus status, SystemError cause = {})
    {
        m_problem.Status = status;
        m_problem.Line = m_lineNumber;
        m_problem.Error = cause;
        return false;
    }

    AnalysisState& m_state;
    AnalysisResult& m_result;
    CopyWriter* m_copy;
    FindingList& m_findings;
    StructureChecks m_checks{m_findings};
    std::unique_ptr<EntityChecks> m_entities; // null when the entity checks are off
    FindingList* m_repairs = nullptr;
    bool m_delimitersSet = false;
    ScanProblem m_problem;
    std::uint64_t m_lastGLine = 0;

    // The line being read: its first 73 bytes, its length, the number from column 74 on.
    char m_head[kCardColumns] = {};
    char m_mended[kDataColumns] = {}; // a P line's data part with its decimal commas mended
    std::size_t m_headLength = 0;
    std::uint64_t m_length = 0;
    NumberReader m_sequence;
    bool m_lineOpen = false;
    bool m_skipLineFeed = false;
    // The sequence number each section's next line would have (S, G, D, P, T): one more than
    // the last line's with that letter, 1 before the first.
    std::int64_t m_nextNumber[5] = {1, 1, 1, 1, 1};
    const char* m_rest = nullptr; // after a stop, what the piece holds beyond the failed line
    std::size_t m_restSize = 0;
    char m_lineEnd = '\r';
    std::uint64_t m_crLfPairs = 0;
    std::uint64_t m_endedLines = 0; // lines ended by a line end (not the last one without)
    bool m_loneLineFeed = false;    // an LF not after a CR stands inside a line
    bool m_watchCr = false;         // see WatchForCarriageReturn
    bool m_crSeen = false;
    std::uint64_t m_controlColumn = 0; // of the line being read, 0 when none
    std::uint64_t m_lineNumber = 0;
    std::uint64_t m_shortRecords = 0;

    bool m_atEntityStart = true;
    bool m_gPending = false;
    std::string m_gText;
    // Where each G line's data part begins in `m_gText`, and its line number.
    struct GLineStart
    {
        std::size_t Offset;
        std::uint64_t Line;
    };
    std::vector<GLineStart> m_gLineStarts;
    std::int32_t m_entityType = 0;
    int m_splineLine = 0;
    bool m_commaToggle = false;
};

} // namespace

} // namespace engine

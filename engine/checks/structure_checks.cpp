// The checks of each line in turn: start, section order, sequence numbers, short lines and
// control characters, the Terminate line's counts; and what the three parts of the checks share.

#include "engine/base/saturating.h"
#include "engine/checks/structure_checks_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

namespace checks_detail {

bool ReadTerminateCount(std::string_view field, char letter, std::uint64_t& value)
{
    value = 0;
    if (field.size() != kFieldWidth || field[0] != letter)
        return false;
    const std::int64_t number = card::BlanksThenDigits(field.substr(1));
    if (number < 0)
        return false;
    value = static_cast<std::uint64_t>(number);
    return true;
}

// A field of a card read as an integer: blanks around it allowed, an optional sign, then digits
// only; an empty field is 0. False when the field is not of that form or the value does not
// fit in 32 bits.
bool ReadCardInteger(std::string_view field, std::int32_t& value)
{
    const char* at = field.data();
    const char* const end = at + field.size();
    value = 0;
    while (at < end && IsBlank(*at))
        ++at;
    if (at == end)
        return true;
    bool negative = false;
    if (*at == '+' || *at == '-') {
        negative = *at == '-';
        ++at;
    }
    const char* const digits = at;
    std::int64_t magnitude = 0;
    for (; at < end && IsDigit(*at); ++at) {
        magnitude = magnitude * 10 + (*at - '0');
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()})
            return false;
    }
    if (at == digits)
        return false;
    while (at < end && IsBlank(*at))
        ++at;
    if (at != end)
        return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace checks_detail

namespace {

// The sequence number of columns 74 to 80: blanks before and after allowed, between them 1 to 7
// decimal digits.
bool ReadSequenceText(std::string_view field, std::uint32_t& value)
{
    field = TrimBlanks(field);
    if (field.empty())
        return false;
    std::uint32_t number = 0;
    for (char c : field) {
        if (!IsDigit(c))
            return false;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = number;
    return true;
}

bool ReadSequenceField(std::string_view head, std::uint32_t& value)
{
    const std::string_view field = Columns(head, kSequenceOffset, kSequenceWidth);
    // The usual card: digits, maybe blanks before them; column 73 is taken as a blank.
    if (head.size() >= kCardColumns) {
        const std::uint64_t word =
            (Load8(head.data() + kLetterOffset) & ~std::uint64_t{0xFF}) | ' ';
        const int digits = BlanksThenDigits(word, value);
        if (digits >= 0)
            return digits > 0;
    }
    return ReadSequenceText(field, value);
}

#ifndef __SSE2__
// Non-zero when a byte of `word` is below 32 or equal to 127 (bytes above 127 aside).
std::uint64_t ControlBytes(std::uint64_t word)
{
    const std::uint64_t below32 = (word - kOnes * 32) & ~word & kHighBits;
    const std::uint64_t del = word ^ (kOnes * 127);
    const std::uint64_t is127 = (del - kOnes) & ~del & kHighBits;
    return below32 | is127;
}
#endif

bool IsControlInData(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte >= 127;
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

// Status number fields (two columns each, blanks removed, empty as 0): blank status, subordinate
// entity switch, entity use flag, hierarchy, with their highest values.
bool IsStatusNumberSound(std::string_view status)
{
    if (status == "00000000")
        return true;
    constexpr int kHighest[4] = {1, 3, 6, 2};
    for (std::size_t field = 0; field < 4; ++field) {
        int value = 0;
        for (std::size_t i = field * 2; i < field * 2 + 2 && i < status.size(); ++i) {
            const char c = status[i];
            if (IsBlank(c))
                continue;
            if (!IsDigit(c))
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > kHighest[field])
            return false;
    }
    return true;
}

// The column of the first control character in a line's first 80 columns (`head`), 0 when none.
std::uint64_t HeadControlColumn(std::string_view head)
{
    const char* const data = head.data();
    // A card of 80 columns is tested in blocks first; other lengths go byte by byte.
    bool suspect = head.size() != kCardColumns;
#ifdef __SSE2__
    if (!suspect) {
        // Signed bytes: those above 127 are negative, so "below 32" holds them too.
        const __m128i below = _mm_set1_epi8(32);
        const __m128i del = _mm_set1_epi8(127);
        const auto load = [data](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        };
        int found = 0;
        for (std::size_t at = 0; at < 64; at += 16) {
            const __m128i block = load(at);
            found |= _mm_movemask_epi8(
                _mm_or_si128(_mm_cmplt_epi8(block, below), _mm_cmpeq_epi8(block, del)));
        }
        // Columns 65-80: bytes above 127 count only in the first eight.
        const __m128i last = load(64);
        const __m128i isDel = _mm_cmpeq_epi8(last, del);
        const __m128i low = _mm_cmplt_epi8(last, below);
        const __m128i notNegative = _mm_cmpgt_epi8(last, _mm_set1_epi8(-1));
        const int inData = _mm_movemask_epi8(_mm_or_si128(low, isDel));
        const int control = _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(low, notNegative), isDel));
        found |= (inData & 0x00FF) | (control & 0xFF00);
        suspect = found != 0;
    }
#else
    for (std::size_t i = 0; i < kDataColumns && !suspect; i += 8) {
        const std::uint64_t word = Load8(data + i);
        suspect = ((word & kHighBits) | ControlBytes(word)) != 0;
    }
    if (!suspect)
        suspect = ControlBytes(Load8(data + kDataColumns)) != 0;
#endif
    if (suspect) {
        for (std::size_t k = 0; k < head.size(); ++k) {
            if (k < kDataColumns ? IsControlInData(data[k]) : IsControl(data[k]))
                return k + 1;
        }
    }
    return 0;
}

} // namespace

StructureChecks::StructureChecks(FindingList& findings) : m_findings(findings) {}

StructureChecks::~StructureChecks() = default;

void StructureChecks::PlanRepairs(RepairPlan& plan, FindingList& repairs)
{
    m_repair = std::make_unique<RepairTracker>();
    m_plan = &plan;
    m_repairs = &repairs;
}

void StructureChecks::ShortRecord(char letter, std::uint32_t number)
{
    const int section = kSectionOf[static_cast<unsigned char>(letter)];
    if (m_repair && section >= 0) {
        ++m_repair->Sections[static_cast<std::size_t>(section)].ShortRecords;
        if (section == kParameter)
            m_repair->ShortParameterLines.push_back(number);
        CountPlace(section, m_lineCount + 1, true, number);
    }
}

bool StructureChecks::Wanted(FindingCode code, std::uint64_t line)
{
    if (m_findings.Keeps(code, line))
        return true;
    m_findings.CountOnly(code);
    return false;
}

void StructureChecks::SetDelimiters(std::string_view param, std::string_view record)
{
    m_paramDelimiter = param.empty() ? ',' : param[0];
    m_paramDelimiterUsable = param.size() <= 1;
    m_recordDelimiter = record.empty() ? ';' : record[0];
    m_recordDelimiterUsable = record.size() <= 1;
}

void StructureChecks::Line(const LineFacts& line)
{
    ++m_lineCount;
    if (m_afterTerminate) [[unlikely]]
        AfterTerminateLine(line);
    const std::string_view head = line.Head;
    if (head.size() <= kLetterOffset)
        return;
    const int section = kSectionOf[static_cast<unsigned char>(head[kLetterOffset])];
    if (section < 0) [[unlikely]] {
        OtherLetter(line);
        return;
    }
    if (!m_sawLetter || section < m_previousSection) [[unlikely]]
        FirstOrOutOfOrder(line, section);
    else
        m_previousSection = section;

    // The sequence number, as the caller read it from the usual forms, or read here.
    ReadLine read{static_cast<std::uint32_t>(line.Sequence), true, line.ControlColumn};
    if (line.Sequence < 0) [[unlikely]]
        read = ReadLineItself(line);
    const std::uint32_t number = read.Number;
    const bool numberRead = read.NumberRead;
    const std::uint64_t control = read.ControlColumn;
    std::uint64_t& expected = m_expected[section];
    if (!numberRead || number != expected) [[unlikely]]
        SequenceFinding(line, section, numberRead, number);
    else
        expected = std::uint64_t{number} + 1;
    if (line.Length < kCardColumns || control != 0) [[unlikely]]
        LineFaults(line, control);
    if (m_repair) [[unlikely]]
        TrackForRepair(line, section, numberRead, number, control);

    switch (section) {
    case kDirectory:
        DirectoryLine(line, numberRead, number);
        m_lastDirectoryLine = line.Number;
        break;
    case kParameter:
        // A P line whose number can't be read takes no part in the Directory/Parameter checks.
        if (numberRead)
            ParameterLine(line, number);
        break;
    case kGlobal:
        m_globalText.append(head.substr(0, kDataColumns));
        m_globalLines.push_back(line.Number);
        break;
    case kTerminate:
        if (!m_afterTerminate) {
            m_afterTerminate = true;
            m_terminateLine = line.Number;
            m_terminateCounts.assign(head.substr(0, 4 * kFieldWidth));
        }
        break;
    default:
        break;
    }
    // No count of lines can reach 2^64.
    ++m_lineCounts[section];
}

StructureChecks::ReadLine StructureChecks::ReadLineItself(const LineFacts& line)
{
    ReadLine read{0, false, line.ControlColumn};
    if (const std::uint64_t inHead = HeadControlColumn(line.Head); inHead != 0)
        read.ControlColumn = inHead;
    read.NumberRead = ReadSequenceField(line.Head, read.Number);
    return read;
}

void StructureChecks::AfterTerminateLine(const LineFacts& line)
{
    if (line.Length == 0)
        return;
    if (m_afterLines == 0)
        m_firstAfterLine = line.Number;
    SaturatingIncrement(m_afterLines);
    if (line.Head.size() > kLetterOffset &&
        kSectionOf[static_cast<unsigned char>(line.Head[kLetterOffset])] >= 0)
        SaturatingIncrement(m_afterCards);
}

void StructureChecks::OtherLetter(const LineFacts& line)
{
    if (line.Head[kLetterOffset] == kCompressedLetter && m_lineCount == 1) {
        m_sawLetter = true;
        m_findings.Add({FindingCode::StartMissing,
                        line.Number,
                        kLetterOffset + 1,
                        {},
                        FindingDetail::Compressed});
    }
}

void StructureChecks::FirstOrOutOfOrder(const LineFacts& line, int section)
{
    if (!m_sawLetter) {
        m_sawLetter = true;
        if (section != kStart)
            m_findings.Add({FindingCode::StartMissing, line.Number, kLetterOffset + 1, {}});
    }
    // Lines after the first T line are left to after-terminate.
    if (m_afterTerminate)
        return;
    if (section < m_previousSection && Wanted(FindingCode::SectionOrder, line.Number)) {
        const char letter = kSectionLetters[section];
        m_findings.Add(
            {FindingCode::SectionOrder,
             line.Number,
             kLetterOffset + 1,
             {std::string(1, letter), std::string(1, kSectionLetters[m_previousSection])}});
    }
    m_previousSection = section;
}

void StructureChecks::SequenceFinding(const LineFacts& line, int section, bool readable,
                                      std::uint32_t number)
{
    std::uint64_t& expected = m_expected[section];
    if (!readable) {
        if (Wanted(FindingCode::SequenceNumber, line.Number))
            m_findings.Add({FindingCode::SequenceNumber,
                            line.Number,
                            kSequenceOffset + 1,
                            {std::string(Columns(line.Head, kSequenceOffset, kSequenceWidth)),
                             Decimal(expected)},
                            FindingDetail::Unreadable});
        SaturatingIncrement(expected);
        return;
    }
    if (Wanted(FindingCode::SequenceNumber, line.Number)) {
        m_findings.Add({FindingCode::SequenceNumber,
                        line.Number,
                        kSequenceOffset + 1,
                        {Decimal(std::uint64_t{number}), Decimal(expected)}});
    }
    expected = std::uint64_t{number} + 1;
}

void StructureChecks::LineFaults(const LineFacts& line, std::uint64_t controlColumn)
{
    if (line.Length < kCardColumns && Wanted(FindingCode::ShortLine, line.Number))
        m_findings.Add({FindingCode::ShortLine, line.Number, 0, {Decimal(line.Length)}});
    // Columns 73-80 are the section letter's and the sequence number's, those beyond 80 the
    // overlong line's: only the data columns are looked at here. The column given is the
    // line's first such byte, so a later one in the data columns cannot be missed.
    if (controlColumn == 0 || controlColumn > kDataColumns ||
        !Wanted(FindingCode::ControlCharacter, line.Number))
        return;
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto at = static_cast<std::size_t>(controlColumn - 1);
    const auto byte = static_cast<unsigned char>(line.Head[at]);
    const char hex[] = {kHex[byte >> 4], kHex[byte & 15]};
    m_findings.Add({FindingCode::ControlCharacter,
                    line.Number,
                    static_cast<std::uint32_t>(controlColumn),
                    {Decimal(controlColumn), std::string(hex, 2)}});
}

void StructureChecks::CheckStatusNumber(const LineFacts& line)
{
    const std::string_view field = line.Head.substr(kStatusOffset, kFieldWidth);
    if (!IsStatusNumberSound(field) && Wanted(FindingCode::StatusNumber, line.Number))
        m_findings.Add(
            {FindingCode::StatusNumber, line.Number, kStatusOffset + 1, {std::string(field)}});
}

void StructureChecks::Finish(bool readToEnd)
{
    if (!m_sawLetter && readToEnd)
        m_findings.Add({FindingCode::StartMissing, 0, 0, {}});
    if (m_afterLines > 0) {
        m_findings.Add({FindingCode::AfterTerminate, m_firstAfterLine, 0, {Decimal(m_afterLines)}});
    }
    if (readToEnd) {
        if (m_terminateLine == 0)
            m_findings.Add({FindingCode::TerminateMissing, 0, 0, {}});
        else
            CheckTerminateCounts();
        if (m_lineCounts[kDirectory] % 2 != 0) {
            m_findings.Add({FindingCode::DirectoryOdd,
                            m_lastDirectoryLine,
                            0,
                            {Decimal(m_lineCounts[kDirectory])}});
        }
    }
    CheckGlobal();
    CheckDirectoryAndParameters(readToEnd);
    // A scan that stopped early leaves the copy as it was: nothing of it is repaired.
    if (m_repair && readToEnd)
        PlanAtTheEnd();
}

void StructureChecks::CheckTerminateCounts()
{
    // Columns 1-8, 9-16, 17-24, 25-32: the letter, then 7 columns of digits with blanks
    // allowed before them.
    for (int section = kStart; section <= kParameter; ++section) {
        const auto offset = static_cast<std::size_t>(section) * kFieldWidth;
        const std::string_view field = Columns(m_terminateCounts, offset, kFieldWidth);
        const char letter = kSectionLetters[section];
        std::uint64_t written = 0;
        const bool readable = ReadTerminateCount(field, letter, written);
        const std::uint64_t read = m_lineCounts[section];
        const auto column = static_cast<std::uint32_t>(offset + 1);
        if (!readable) {
            m_findings.Add({FindingCode::TerminateCount,
                            m_terminateLine,
                            column,
                            {std::string(field), std::string(1, letter), Decimal(read)},
                            FindingDetail::Unreadable});
        } else if (written != read) {
            m_findings.Add({FindingCode::TerminateCount,
                            m_terminateLine,
                            column,
                            {Decimal(written), std::string(1, letter), Decimal(read)}});
        }
    }
}

std::size_t StructureChecks::CurrentKeptBytes() const
{
    // Of the groups, the blocks in use, in whole 2 MB pages (a page is resident once touched).
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t grouped = (m_blocks.size() - m_heapBlocks.size()) * kBlockBytes;
    return m_heapBlocks.size() * kBlockBytes + (grouped + kHugePage - 1) / kHugePage * kHugePage +
           m_blocks.capacity() * sizeof(Entry*) +
           m_heapBlocks.capacity() * sizeof(std::unique_ptr<Entry[]>) +
           m_blockGroups.capacity() * sizeof(PieceBuffer) +
           m_lineEpochs.capacity() * sizeof(std::uint32_t) + m_runs.capacity() * sizeof(Run) +
           (m_byNumber.capacity() + m_byPointer.capacity() + m_seenRank.capacity() +
            m_blamedRank.capacity()) *
               sizeof(std::uint32_t) +
           (m_seen.capacity() + m_blamed.capacity()) * sizeof(std::uint64_t);
}

void StructureChecks::NoteKept()
{
    m_peakKept = std::max(m_peakKept, CurrentKeptBytes());
}

std::size_t StructureChecks::KeptBytes() const
{
    return std::max(m_peakKept, CurrentKeptBytes());
}

} // namespace engine

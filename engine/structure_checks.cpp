#include "engine/structure_checks.h"

#include "engine/analysis.h"
#include "engine/global_section.h"
#include "engine/saturating.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Card columns, as 0-based offsets: data 1-72, letter 73, sequence number 74-80.
constexpr std::size_t kDataColumns = 72;
constexpr std::size_t kLetterOffset = 72;
constexpr std::size_t kSequenceOffset = 73;
constexpr std::size_t kSequenceWidth = 7;
constexpr std::uint64_t kCardColumns = 80;

// Sections in their order in a file.
constexpr int kStart = 0;
constexpr int kGlobal = 1;
constexpr int kDirectory = 2;
constexpr int kParameter = 3;
constexpr int kTerminate = 4;
constexpr char kSectionLetters[] = "SGDPT";

// The letter in column 73 of a file in the compressed form.
constexpr char kCompressedLetter = 'F';

// Directory Entry fields (8 columns each): entity type 1-8, Parameter Data pointer 9-16 and
// status number 65-72 on the first line, the Parameter Data line count 25-32 on the second.
constexpr std::size_t kFieldWidth = 8;
constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kPointerOffset = 8;
constexpr std::size_t kStatusOffset = 64;
constexpr std::size_t kLineCountOffset = 24;

// Parameter Data lines: parameters in columns 1-64, the back pointer in columns 66-72.
constexpr std::size_t kParameterColumns = 64;
constexpr std::size_t kBackPointerOffset = 65;
constexpr std::size_t kBackPointerWidth = 7;

// Each G line gives its columns 1-72 to the Global text.
constexpr std::size_t kGlobalTextPerLine = kDataColumns;

// A value shown in a message is cut to this many bytes, "..." marking the cut.
constexpr std::size_t kShownValueBytes = 40;

// Entry flags.
constexpr std::uint8_t kNumberRead = 1;       // the first line's sequence number could be read
constexpr std::uint8_t kPointerValid = 2;     // the pointer could be read and is at least 1
constexpr std::uint8_t kCountValid = 4;       // the line count could be read and is at least 1
constexpr std::uint8_t kTypeRead = 8;         // the entity type could be read
constexpr std::uint8_t kFirstWithNumber = 16; // at the end: no earlier entry has its number
constexpr std::uint8_t kConfirmed = 32;       // at the end: its range is confirmed
constexpr std::uint8_t kStrayBack = 64; // at the end: a line outside its range points back to it
                                        // and has no back-pointer finding

// Run flags.
constexpr std::uint8_t kBackRead = 1;
constexpr std::uint8_t kRunTypeRead = 2;

constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxEntries = kNoEntry - 1;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The section of a section letter; -1 for any other byte.
int SectionOf(char letter)
{
    switch (letter) {
    case 'S':
        return kStart;
    case 'G':
        return kGlobal;
    case 'D':
        return kDirectory;
    case 'P':
        return kParameter;
    case 'T':
        return kTerminate;
    default:
        return -1;
    }
}

bool IsBlank(char c)
{
    return c == ' ';
}

// Byte tests eight at a time, on a word loaded from memory (so its lowest byte is the first on a
// little-endian machine).
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t Load8(const char* data)
{
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// The high bit of each byte of `word` that is 0, and of no other byte.
std::uint64_t ZeroBytes(std::uint64_t word)
{
    return ~(((word & ~kHighBits) + ~kHighBits) | word) & kHighBits;
}

// A field of blanks followed by decimal digits, the usual form of a card's number fields, read
// eight bytes at once. Answers the number of digits (0 for blanks only) and sets `value`, or
// answers -1 when the bytes have another form (or the machine is not little-endian): the caller
// then reads them one by one.
int BlanksThenDigits(std::uint64_t word, std::uint32_t& value)
{
    if constexpr (std::endian::native != std::endian::little)
        return -1;
    const std::uint64_t blanks = ZeroBytes(word ^ (kOnes * ' '));
    const std::uint64_t offset = word ^ (kOnes * '0');
    const std::uint64_t nonDigits = (((offset & ~kHighBits) + kOnes * 0x76) | offset) & kHighBits;
    if ((nonDigits & ~blanks) != 0)
        return -1;
    const std::uint64_t digitBytes = ~blanks & kHighBits;
    if (digitBytes == 0)
        return 0;
    // The blanks all before the digits.
    const int first = std::countr_zero(digitBytes) / 8;
    if (digitBytes != kHighBits << (8 * first))
        return -1;
    // Blanks read as zeros; then the eight digits are summed in pairs, fours and all eight.
    std::uint64_t digits = word + (blanks >> 3) - kOnes * '0';
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32)))) >>
             32;
    value = static_cast<std::uint32_t>(digits);
    return 8 - first;
}

bool IsDigit(char c)
{
    return static_cast<unsigned>(c - '0') <= 9;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// `width` columns from 0-based `offset`, or what the text has of them.
std::string_view Columns(std::string_view text, std::size_t offset, std::size_t width)
{
    if (offset >= text.size())
        return {};
    return text.substr(offset, width);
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

// The integer field of `width` columns (at most 8) from 0-based `offset` of a card, read as
// ReadCardInteger does.
bool ReadCardField(std::string_view head, std::size_t offset, std::size_t width,
                   std::int32_t& value)
{
    const std::size_t end = offset + width;
    if (end <= head.size() && end >= 8) {
        // The eight bytes that end with the field; those before it are taken as blanks.
        std::uint64_t word = Load8(head.data() + end - 8);
        if (width < 8) {
            const std::uint64_t before = (std::uint64_t{1} << (8 * (8 - width))) - 1;
            word = (word & ~before) | (kOnes * ' ' & before);
        }
        std::uint32_t number = 0;
        const int digits = BlanksThenDigits(word, number);
        if (digits >= 0) {
            value = static_cast<std::int32_t>(number); // at most 8 digits
            return true;
        }
    }
    return ReadCardInteger(Columns(head, offset, width), value);
}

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

std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

std::string Decimal(std::int64_t value)
{
    return std::to_string(value);
}

std::string Shown(std::string_view text)
{
    if (text.size() <= kShownValueBytes)
        return std::string(text);
    return std::string(text.substr(0, kShownValueBytes)) + "...";
}

std::uint64_t EntryLine(std::uint32_t low, std::uint16_t high)
{
    return (std::uint64_t{high} << 32) | low;
}

// A byte is a control character when it is below 32 or 127; in columns 1-72 a byte above 127
// counts too. The word tests only say whether a word may hold one (the exact column is then
// looked for byte by byte).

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

// The names a units flag stands for (flag 3 allows any name; 0 and 12 on stand for none).
bool IsNameOfUnits(std::int32_t flag, std::string_view name)
{
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    switch (flag) {
    case 1:
        return upper == "IN" || upper == "INCH";
    case 2:
        return upper == "MM";
    case 4:
        return upper == "FT";
    case 5:
        return upper == "MI";
    case 6:
        return upper == "M";
    case 7:
        return upper == "KM";
    case 8:
        return upper == "MIL";
    case 9:
        return upper == "UM";
    case 10:
        return upper == "CM";
    case 11:
        return upper == "UIN";
    default:
        return true;
    }
}

bool UnitsFlagNamesAUnit(std::int32_t flag)
{
    return flag >= 1 && flag <= 11 && flag != 3;
}

// Global integers: an optional sign and digits, blanks around. `value` saturates far beyond
// any flag's range.
bool IsGlobalInteger(std::string_view text, std::int64_t& value)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        if (magnitude < 1'000'000'000'000)
            magnitude = magnitude * 10 + (c - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// Global reals: an optional sign, digits with at most one decimal point (at least one digit in
// all), then optionally E or D and a signed integer exponent; blanks around. `positive` says
// whether the value is above 0 (a non-zero digit and no minus sign).
bool IsGlobalReal(std::string_view text, bool& positive)
{
    text = TrimBlanks(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool anyDigit = false;
    bool nonZero = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < text.size()) {
        if (text[i] != 'E' && text[i] != 'D')
            return false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == text.size())
            return false;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i]))
                return false;
        }
    }
    positive = nonZero && !negative;
    return true;
}

// YYMMDD.HHNNSS or YYYYMMDD.HHNNSS.
bool IsGlobalDate(std::string_view text)
{
    std::size_t point = 0;
    if (text.size() == 13)
        point = 6;
    else if (text.size() == 15)
        point = 8;
    else
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point ? text[i] != '.' : !IsDigit(text[i]))
            return false;
    }
    return true;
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

// The text of a field without its blanks, into `out` (room for 8); its length.
std::size_t WithoutBlanks(std::string_view field, char* out)
{
    std::size_t length = 0;
    for (char c : field) {
        if (!IsBlank(c) && length < kFieldWidth)
            out[length++] = c;
    }
    return length;
}

// The index of the last item whose key is at most `value`, kNone when there is none. The items
// are in rising order of key. Lookups mostly land a step or two from the one before, so the
// place of the last answer (`hint`) is tried first, then a binary search is made.
template <class T, class KeyOf>
std::size_t LastAtMost(const std::vector<T>& items, std::size_t& hint, std::int64_t value,
                       KeyOf keyOf)
{
    const std::size_t n = items.size();
    const auto isAnswer = [&](std::size_t i) {
        return keyOf(items[i]) <= value && (i + 1 == n || keyOf(items[i + 1]) > value);
    };
    if (hint < n) {
        if (isAnswer(hint))
            return hint;
        if (hint + 1 < n && isAnswer(hint + 1))
            return hint += 1;
        if (hint > 0 && isAnswer(hint - 1))
            return hint -= 1;
        if (hint + 2 < n && isAnswer(hint + 2))
            return hint += 2;
        if (hint > 1 && isAnswer(hint - 2))
            return hint -= 2;
    }
    if (n == 0 || keyOf(items[0]) > value)
        return kNone;
    std::size_t low = 0;  // key at most value
    std::size_t high = n; // key above value, or the end
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyOf(items[middle]) <= value)
            low = middle;
        else
            high = middle;
    }
    hint = low;
    return low;
}

} // namespace

StructureChecks::StructureChecks(FindingList& findings) : m_findings(findings) {}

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
    if (m_afterTerminate && line.Length > 0) {
        if (m_afterLines == 0)
            m_firstAfterLine = line.Number;
        SaturatingIncrement(m_afterLines);
    }
    const std::string_view head = line.Head;
    if (head.size() <= kLetterOffset)
        return;
    const char letter = head[kLetterOffset];
    const int section = SectionOf(letter);
    if (section < 0) {
        if (letter == kCompressedLetter && !m_sawLetter) {
            m_sawLetter = true;
            m_findings.Add({FindingCode::StartMissing,
                            line.Number,
                            kLetterOffset + 1,
                            {},
                            FindingDetail::Compressed});
        }
        return;
    }

    if (!m_sawLetter) {
        m_sawLetter = true;
        if (section != kStart)
            m_findings.Add({FindingCode::StartMissing, line.Number, kLetterOffset + 1, {}});
    }
    if (!m_afterTerminate) {
        if (section < m_previousSection && Wanted(FindingCode::SectionOrder, line.Number)) {
            m_findings.Add(
                {FindingCode::SectionOrder,
                 line.Number,
                 kLetterOffset + 1,
                 {std::string(1, letter), std::string(1, kSectionLetters[m_previousSection])}});
        }
        m_previousSection = section;
    }

    std::uint32_t number = 0;
    bool numberRead = false;
    CheckSequence(section, line, number, numberRead);
    if (line.Length < kCardColumns && Wanted(FindingCode::ShortLine, line.Number))
        m_findings.Add({FindingCode::ShortLine, line.Number, 0, {Decimal(line.Length)}});
    CheckControlCharacters(line);

    switch (section) {
    case kGlobal:
        m_globalText.append(head.substr(0, kDataColumns));
        m_globalLines.push_back(line.Number);
        break;
    case kDirectory:
        DirectoryLine(line, numberRead, number);
        m_lastDirectoryLine = line.Number;
        break;
    case kParameter:
        // A P line whose number can't be read takes no part in the Directory/Parameter checks.
        if (numberRead)
            ParameterLine(line, number);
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
    SaturatingIncrement(m_lineCounts[section]);
}

void StructureChecks::CheckSequence(int section, const LineFacts& line, std::uint32_t& number,
                                    bool& readable)
{
    std::uint64_t& expected = m_expected[section];
    readable = ReadSequenceField(line.Head, number);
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
    if (number != expected && Wanted(FindingCode::SequenceNumber, line.Number)) {
        m_findings.Add({FindingCode::SequenceNumber,
                        line.Number,
                        kSequenceOffset + 1,
                        {Decimal(std::uint64_t{number}), Decimal(expected)}});
    }
    expected = std::uint64_t{number} + 1;
}

void StructureChecks::CheckControlCharacters(const LineFacts& line)
{
    const std::string_view head = line.Head;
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

    std::uint64_t column = 0;
    if (suspect) {
        for (std::size_t k = 0; k < head.size() && column == 0; ++k) {
            if (k < kDataColumns ? IsControlInData(data[k]) : IsControl(data[k]))
                column = k + 1;
        }
    }
    if (column == 0)
        column = line.ControlColumn;
    if (column == 0 || !Wanted(FindingCode::ControlCharacter, line.Number))
        return;
    const auto shownColumn = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(column, std::numeric_limits<std::uint32_t>::max()));
    m_findings.Add({FindingCode::ControlCharacter, line.Number, shownColumn, {Decimal(column)}});
}

void StructureChecks::DirectoryLine(const LineFacts& line, bool numberRead, std::uint32_t number)
{
    const std::string_view head = line.Head;
    const bool opensEntry = m_lineCounts[kDirectory] % 2 == 0;
    if (opensEntry) {
        m_entryOpen = false;
        const std::string_view typeField = Columns(head, kTypeOffset, kFieldWidth);
        m_entryTypeLength = typeField.size();
        std::memcpy(m_entryTypeText, typeField.data(), typeField.size());

        const std::string_view status = Columns(head, kStatusOffset, kFieldWidth);
        if (!IsStatusNumberSound(status) && Wanted(FindingCode::StatusNumber, line.Number)) {
            m_findings.Add(
                {FindingCode::StatusNumber, line.Number, kStatusOffset + 1, {std::string(status)}});
        }

        Entry entry;
        entry.LineLow = static_cast<std::uint32_t>(line.Number);
        entry.LineHigh = static_cast<std::uint16_t>(line.Number >> 32);
        if (numberRead) {
            entry.Number = number;
            entry.Flags |= kNumberRead;
        }
        if (ReadCardField(head, kTypeOffset, kFieldWidth, entry.Type))
            entry.Flags |= kTypeRead;
        const std::string_view pointerField = Columns(head, kPointerOffset, kFieldWidth);
        if (ReadCardField(head, kPointerOffset, kFieldWidth, entry.Pointer) && entry.Pointer >= 1) {
            entry.Flags |= kPointerValid;
        } else if (Wanted(FindingCode::DirectoryPointer, line.Number)) {
            m_findings.Add({FindingCode::DirectoryPointer,
                            line.Number,
                            kPointerOffset + 1,
                            {std::string(TrimBlanks(pointerField))}});
        }
        if (m_entries.size() < kMaxEntries) {
            m_entries.push_back(entry);
            m_entryOpen = true;
        }
        return;
    }

    // The entry's second line. Its type field is mostly the same text as the first line's.
    const std::string_view secondField = Columns(head, kTypeOffset, kFieldWidth);
    const std::string_view firstField(m_entryTypeText, m_entryTypeLength);
    if (secondField != firstField) {
        char secondText[kFieldWidth];
        char firstText[kFieldWidth];
        const std::string_view second(secondText, WithoutBlanks(secondField, secondText));
        const std::string_view first(firstText, WithoutBlanks(firstField, firstText));
        if (second != first && Wanted(FindingCode::DirectoryType, line.Number)) {
            m_findings.Add({FindingCode::DirectoryType,
                            line.Number,
                            kTypeOffset + 1,
                            {std::string(second), std::string(first)}});
        }
    }
    if (!m_entryOpen)
        return;
    m_entryOpen = false;
    Entry& entry = m_entries.back();
    const std::string_view countField = Columns(head, kLineCountOffset, kFieldWidth);
    if (ReadCardField(head, kLineCountOffset, kFieldWidth, entry.Count) && entry.Count >= 1) {
        entry.Flags |= kCountValid;
    } else if ((entry.Flags & kPointerValid) &&
               Wanted(FindingCode::DirectoryPointer, EntryLine(entry.LineLow, entry.LineHigh))) {
        // One finding per entry: a bad pointer was reported already.
        m_findings.Add({FindingCode::DirectoryPointer,
                        EntryLine(entry.LineLow, entry.LineHigh),
                        0,
                        {std::string(TrimBlanks(countField))},
                        FindingDetail::LineCount});
    }
}

void StructureChecks::UpdatePointerIndex()
{
    const std::size_t total = m_entries.size();
    if (total == m_indexedEntries)
        return;
    // Directory lines mixed among P lines: the index is made again only when the entries have
    // doubled, so its upkeep stays proportional to the number of entries.
    if (m_indexedEntries != 0 && total < 2 * m_indexedEntries)
        return;
    m_byPointer.clear();
    for (std::size_t i = 0; i < total; ++i) {
        if (m_entries[i].Flags & kPointerValid)
            m_byPointer.push_back(static_cast<std::uint32_t>(i));
    }
    const auto byPointer = [this](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].Pointer < m_entries[b].Pointer;
    };
    if (!std::is_sorted(m_byPointer.begin(), m_byPointer.end(), byPointer))
        std::sort(m_byPointer.begin(), m_byPointer.end(), byPointer);
    m_indexedEntries = total;
    m_pointerCursor = 0;
}

bool StructureChecks::IsKnownPointer(std::uint32_t number)
{
    if (m_entries.size() != m_indexedEntries)
        UpdatePointerIndex();
    const auto pointerAt = [this](std::size_t i) {
        return static_cast<std::int64_t>(m_entries[m_byPointer[i]].Pointer);
    };
    const auto wanted = static_cast<std::int64_t>(number);
    // P numbers mostly rise: the cursor moves forward; a number below the last goes back by a
    // binary search.
    if (m_pointerCursor > 0 && pointerAt(m_pointerCursor - 1) >= wanted) {
        const auto it =
            std::lower_bound(m_byPointer.begin(), m_byPointer.end(), wanted,
                             [this](std::uint32_t i, std::int64_t v) {
                                 return static_cast<std::int64_t>(m_entries[i].Pointer) < v;
                             });
        m_pointerCursor = static_cast<std::size_t>(it - m_byPointer.begin());
    }
    while (m_pointerCursor < m_byPointer.size() && pointerAt(m_pointerCursor) < wanted)
        ++m_pointerCursor;
    return m_pointerCursor < m_byPointer.size() && pointerAt(m_pointerCursor) == wanted;
}

bool StructureChecks::IsNewParameterNumber(std::uint32_t number)
{
    if (!m_anyParameterNumber || number > m_highestParameterNumber) {
        if (m_numbersOutOfOrder) {
            auto last = std::prev(m_covered.end());
            if (last->second + 1 == number)
                last->second = number;
            else
                m_covered.emplace_hint(m_covered.end(), number, number);
        }
        m_anyParameterNumber = true;
        m_highestParameterNumber = number;
        return true;
    }
    if (!m_numbersOutOfOrder) {
        // The runs hold every number seen, in rising order.
        auto it = std::upper_bound(m_runs.begin(), m_runs.end(), number,
                                   [](std::uint32_t n, const Run& run) { return n < run.First; });
        if (it != m_runs.begin()) {
            --it;
            if (number - it->First < it->Length)
                return false;
        }
        // A new number below the highest: from now on the map tells repeated numbers.
        m_numbersOutOfOrder = true;
        for (const Run& run : m_runs) {
            const std::uint32_t last = run.First + run.Length - 1;
            if (!m_covered.empty() && std::prev(m_covered.end())->second + 1 == run.First)
                std::prev(m_covered.end())->second = last;
            else
                m_covered.emplace_hint(m_covered.end(), run.First, last);
        }
    } else {
        auto it = m_covered.upper_bound(number);
        if (it != m_covered.begin() && std::prev(it)->second >= number)
            return false;
    }
    // Record the number among the covered stretches, joining its neighbours.
    auto next = m_covered.upper_bound(number);
    const bool joinsNext = next != m_covered.end() && next->first == number + 1;
    if (next != m_covered.begin() && std::prev(next)->second + 1 == number) {
        auto before = std::prev(next);
        before->second = joinsNext ? next->second : number;
        if (joinsNext)
            m_covered.erase(next);
    } else if (joinsNext) {
        const std::uint32_t last = next->second;
        m_covered.erase(next);
        m_covered.emplace(number, last);
    } else {
        m_covered.emplace(number, number);
    }
    return true;
}

void StructureChecks::ParameterLine(const LineFacts& line, std::uint32_t number)
{
    // A number that an earlier P line had takes no part either.
    if (!IsNewParameterNumber(number))
        return;
    const std::string_view head = line.Head;
    std::int32_t back = 0;
    const bool backRead = ReadCardField(head, kBackPointerOffset, kBackPointerWidth, back);
    const bool pointedTo = IsKnownPointer(number);

    if (!m_runs.empty() && !pointedTo) {
        Run& run = m_runs.back();
        const bool sameBack =
            backRead ? (run.Flags & kBackRead) && run.Back == back : !(run.Flags & kBackRead);
        if (sameBack && std::uint64_t{run.First} + run.Length == number &&
            run.FirstLine + run.Length == line.Number) {
            ++run.Length;
            return;
        }
    }

    Run run;
    run.FirstLine = line.Number;
    run.First = number;
    run.Length = 1;
    if (backRead) {
        run.Back = back;
        run.Flags |= kBackRead;
    }
    // The entity type: columns 1-64 up to the first parameter or record delimiter.
    std::string_view parameters = head.substr(0, std::min(head.size(), kParameterColumns));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if ((m_paramDelimiterUsable && c == m_paramDelimiter) ||
            (m_recordDelimiterUsable && c == m_recordDelimiter)) {
            parameters = parameters.substr(0, i);
            break;
        }
    }
    if (ReadCardInteger(parameters, run.Type))
        run.Flags |= kRunTypeRead;
    m_runs.push_back(run);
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
        bool readable = field.size() == kFieldWidth && field[0] == letter;
        if (readable) {
            std::size_t i = 1;
            while (i < field.size() && IsBlank(field[i]))
                ++i;
            readable = i < field.size();
            for (; i < field.size() && readable; ++i) {
                readable = IsDigit(field[i]);
                written = written * 10 + static_cast<std::uint64_t>(field[i] - '0');
            }
        }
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

void StructureChecks::CheckGlobal()
{
    const std::string_view text = m_globalText;
    if (text.empty())
        return;

    // The delimiters the section declares, read as the Global-section parser reads them.
    AnalysisState scratch;
    std::string ignored;
    ParseGlobalSection(text, scratch, &ignored);
    const bool pdUsable = scratch.ParamDelimiter.size() == 1;
    const bool rdUsable = scratch.RecordDelimiter.size() == 1;
    const char pd = pdUsable ? scratch.ParamDelimiter[0] : '\0';
    const char rd = rdUsable ? scratch.RecordDelimiter[0] : '\0';
    const auto isDelimiter = [&](char c) { return (pdUsable && c == pd) || (rdUsable && c == rd); };

    const auto lineOf = [&](std::size_t position) {
        const std::size_t index = std::min(position / kGlobalTextPerLine, m_globalLines.size() - 1);
        return m_globalLines[index];
    };
    const auto columnOf = [](std::size_t position) {
        return static_cast<std::uint32_t>(position % kGlobalTextPerLine + 1);
    };

    std::int64_t unitsFlag = 0;
    bool unitsFlagRead = false;
    std::size_t position = 0;
    for (std::size_t parameter = 1; position <= text.size(); ++parameter) {
        const std::size_t start = position;
        std::size_t t = start;
        while (t < text.size() && IsBlank(text[t]))
            ++t;
        std::size_t digitsEnd = t;
        while (digitsEnd < text.size() && IsDigit(text[digitsEnd]))
            ++digitsEnd;

        std::size_t end = 0;
        std::string_view content; // a string's characters, or the parameter's text
        const bool hollerith = digitsEnd > t && digitsEnd < text.size() && text[digitsEnd] == 'H';
        if (hollerith) {
            const std::string_view digits = text.substr(t, digitsEnd - t);
            std::uint64_t count = 0;
            for (char c : digits)
                count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(c - '0'),
                                                std::uint64_t{1} << 40);
            const std::size_t begin = digitsEnd + 1;
            const auto report = [&](FindingDetail detail) {
                m_findings.Add({FindingCode::GlobalHollerith,
                                lineOf(digitsEnd),
                                columnOf(digitsEnd),
                                {Decimal(std::uint64_t{parameter}), std::string(digits)},
                                detail});
            };
            if (count > text.size() - begin) {
                report(FindingDetail::None);
                return;
            }
            content = text.substr(begin, static_cast<std::size_t>(count));
            end = begin + static_cast<std::size_t>(count);
            while (end < text.size() && IsBlank(text[end]))
                ++end;
            if (end == text.size() || !isDelimiter(text[end])) {
                report(FindingDetail::NoDelimiter);
                return;
            }
        } else {
            end = start;
            while (end < text.size() && !isDelimiter(text[end]))
                ++end;
            content = TrimBlanks(text.substr(start, end - start));
        }
        const std::string_view written = TrimBlanks(text.substr(start, end - start));

        if (!written.empty()) {
            // Strings are shown by their characters, other parameters as written; the place
            // is the parameter's first character that is not a blank.
            const bool isString = parameter == 15 || parameter == 18 || parameter == 25;
            const auto report = [&](FindingDetail detail, std::string extra = {}) {
                Finding finding{
                    FindingCode::GlobalValue,
                    lineOf(t),
                    columnOf(t),
                    {Decimal(std::uint64_t{parameter}), Shown(isString ? content : written)},
                    detail};
                if (!extra.empty())
                    finding.Values.push_back(std::move(extra));
                m_findings.Add(std::move(finding));
            };
            std::int64_t integer = 0;
            bool positive = false;
            switch (parameter) {
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
            case 16:
                if (!IsGlobalInteger(written, integer))
                    report(FindingDetail::None);
                break;
            case 14:
                if (!IsGlobalInteger(written, integer)) {
                    report(FindingDetail::None);
                } else {
                    unitsFlagRead = true;
                    unitsFlag = integer;
                    if (integer < 1 || integer > 11)
                        report(FindingDetail::NotOneToEleven);
                }
                break;
            case 23:
                if (!IsGlobalInteger(written, integer))
                    report(FindingDetail::None);
                else if (integer < 1 || integer > 11)
                    report(FindingDetail::NotOneToEleven);
                break;
            case 24:
                if (!IsGlobalInteger(written, integer))
                    report(FindingDetail::None);
                else if (integer < 0 || integer > 7)
                    report(FindingDetail::NotZeroToSeven);
                break;
            case 13:
            case 17:
            case 19:
                if (!IsGlobalReal(written, positive))
                    report(FindingDetail::NotReal);
                else if (!positive)
                    report(FindingDetail::NotAboveZero);
                break;
            case 20:
                if (!IsGlobalReal(written, positive))
                    report(FindingDetail::NotReal);
                break;
            case 15:
                if (unitsFlagRead && UnitsFlagNamesAUnit(static_cast<std::int32_t>(unitsFlag)) &&
                    !IsNameOfUnits(static_cast<std::int32_t>(unitsFlag), content)) {
                    report(FindingDetail::NotUnitName, Decimal(unitsFlag));
                }
                break;
            case 18:
            case 25:
                if (!IsGlobalDate(content))
                    report(FindingDetail::NotDate);
                break;
            default:
                break;
            }
        }

        if (end >= text.size() || !pdUsable || text[end] != pd)
            return; // the record delimiter, or the end of the text
        position = end + 1;
    }
}

void StructureChecks::CheckDirectoryAndParameters(bool readToEnd)
{
    if (m_entries.empty() && m_runs.empty())
        return;
    // From here on the tables are ordered for looking up, not for reading.
    m_byPointer.clear();
    m_indexedEntries = 0;

    // P lines by number: no number is in two runs. Entries by number (those without one last),
    // equal numbers in file order: a back pointer names the first entry with its number. Both
    // are mostly in that order already.
    const auto runBefore = [](const Run& a, const Run& b) { return a.First < b.First; };
    if (!std::is_sorted(m_runs.begin(), m_runs.end(), runBefore))
        std::sort(m_runs.begin(), m_runs.end(), runBefore);
    const auto entryBefore = [](const Entry& a, const Entry& b) {
        const bool aRead = a.Flags & kNumberRead;
        const bool bRead = b.Flags & kNumberRead;
        if (aRead != bRead)
            return aRead;
        if (a.Number != b.Number)
            return a.Number < b.Number;
        return EntryLine(a.LineLow, a.LineHigh) < EntryLine(b.LineLow, b.LineHigh);
    };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), entryBefore))
        std::sort(m_entries.begin(), m_entries.end(), entryBefore);
    const auto firstOfRun = [](const Run& run) { return std::int64_t{run.First}; };
    std::size_t runHint = 0;
    const auto lastRunFrom = [&](std::int64_t number) {
        return LastAtMost(m_runs, runHint, number, firstOfRun);
    };
    const auto runAt = [&](std::int64_t number) -> std::size_t {
        const std::size_t r = lastRunFrom(number);
        if (r == kNone || number - m_runs[r].First >= m_runs[r].Length)
            return kNone;
        return r;
    };
    const auto pointsBackTo = [&](std::int64_t number, std::uint32_t entryNumber) {
        const std::size_t r = runAt(number);
        return r != kNone && (m_runs[r].Flags & kBackRead) &&
               m_runs[r].Back == static_cast<std::int64_t>(entryNumber);
    };
    // Entries without a number sort after all others.
    const auto numberOf = [](const Entry& e) {
        return (e.Flags & kNumberRead) ? std::int64_t{e.Number}
                                       : std::numeric_limits<std::int64_t>::max();
    };
    std::size_t entryHint = 0;
    const auto entryNamed = [&](std::int32_t back) -> std::uint32_t {
        if (back < 0)
            return kNoEntry;
        // The first entry with the number: the one after the last with a lower number.
        const std::size_t below =
            LastAtMost(m_entries, entryHint, std::int64_t{back} - 1, numberOf);
        const std::size_t at = below == kNone ? 0 : below + 1;
        if (at >= m_entries.size() || numberOf(m_entries[at]) != back)
            return kNoEntry;
        return static_cast<std::uint32_t>(at);
    };
    const auto hasRange = [](const Entry& e) {
        return (e.Flags & kPointerValid) && (e.Flags & kCountValid);
    };
    const auto rangeFirst = [](const Entry& e) { return std::int64_t{e.Pointer}; };
    const auto rangeLast = [](const Entry& e) {
        return std::int64_t{e.Pointer} + std::int64_t{e.Count} - 1;
    };

    // A range is confirmed when the P lines at both its ends point back to its entry and those
    // just before and after it do not.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if ((entry.Flags & kNumberRead) && (i == 0 || m_entries[i - 1].Number != entry.Number ||
                                            !(m_entries[i - 1].Flags & kNumberRead)))
            entry.Flags |= kFirstWithNumber;
        if (!(entry.Flags & kFirstWithNumber) || !hasRange(entry))
            continue;
        const std::int64_t first = rangeFirst(entry);
        const std::int64_t last = rangeLast(entry);
        if (pointsBackTo(first, entry.Number) && pointsBackTo(last, entry.Number) &&
            !pointsBackTo(first - 1, entry.Number) && !pointsBackTo(last + 1, entry.Number))
            entry.Flags |= kConfirmed;
    }

    // The back-pointer findings of the lines first..last of a run: all of them unless its back
    // pointer names an entry with a confirmed range, then those outside that range.
    const auto lineHasFinding = [&](const Run& run, std::int64_t number) {
        if (!(run.Flags & kBackRead) || run.Named == kNoEntry)
            return true;
        const Entry& entry = m_entries[run.Named];
        return (entry.Flags & kConfirmed) &&
               (number < rangeFirst(entry) || number > rangeLast(entry));
    };
    const auto countWithFinding = [&](const Run& run, std::int64_t first,
                                      std::int64_t last) -> std::uint64_t {
        if (last < first)
            return 0;
        const auto all = static_cast<std::uint64_t>(last - first + 1);
        if (!(run.Flags & kBackRead) || run.Named == kNoEntry)
            return all;
        const Entry& entry = m_entries[run.Named];
        if (!(entry.Flags & kConfirmed))
            return 0;
        const std::int64_t inFirst = std::max(first, rangeFirst(entry));
        const std::int64_t inLast = std::min(last, rangeLast(entry));
        return inLast < inFirst ? all : all - static_cast<std::uint64_t>(inLast - inFirst + 1);
    };

    // Per run: the entry it names and the lines with a back-pointer finding before it; the last
    // number of the unbroken stretch of P numbers it belongs to. Per entry: the lines that
    // point back to it inside its range, and whether a line outside its range that has no
    // back-pointer finding points back to it.
    std::vector<std::uint64_t> findingsBefore(m_runs.size() + 1, 0);
    std::vector<std::uint32_t> stretchEnd(m_runs.size(), 0);
    std::vector<std::uint32_t>& backInRange = m_byPointer;
    backInRange.assign(m_entries.size(), 0);
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        Run& run = m_runs[r];
        run.Named = (run.Flags & kBackRead) ? entryNamed(run.Back) : kNoEntry;
        const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
        findingsBefore[r + 1] = findingsBefore[r] + countWithFinding(run, run.First, runLast);
        if (run.Named == kNoEntry)
            continue;
        Entry& entry = m_entries[run.Named];
        if (!hasRange(entry))
            continue;
        const std::int64_t first = std::max<std::int64_t>(run.First, rangeFirst(entry));
        const std::int64_t last = std::min(runLast, rangeLast(entry));
        const std::uint32_t inside =
            last < first ? 0 : static_cast<std::uint32_t>(last - first + 1);
        SaturatingAdd(backInRange[run.Named], inside);
        if (inside < run.Length && !(entry.Flags & kConfirmed))
            entry.Flags |= kStrayBack;
    }
    const std::uint64_t allFindings = findingsBefore.back();
    for (std::size_t r = m_runs.size(); r-- > 0;) {
        const Run& run = m_runs[r];
        const std::uint32_t last = run.First + run.Length - 1;
        const bool joined = r + 1 < m_runs.size() && m_runs[r + 1].First == std::uint64_t{last} + 1;
        stretchEnd[r] = joined ? stretchEnd[r + 1] : last;
    }

    // parameter-back-pointer: one finding per line.
    for (const Run& run :
         allFindings == 0 ? std::span<const Run>() : std::span<const Run>(m_runs)) {
        const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
        if (countWithFinding(run, run.First, runLast) == 0)
            continue;
        std::vector<std::string> values;
        FindingDetail detail = FindingDetail::None;
        if (!(run.Flags & kBackRead)) {
            detail = FindingDetail::None;
        } else if (run.Named == kNoEntry) {
            detail = FindingDetail::NoEntry;
            values = {Decimal(std::int64_t{run.Back})};
        } else {
            const Entry& entry = m_entries[run.Named];
            detail = FindingDetail::OutsideRange;
            values = {Decimal(std::int64_t{run.Back}), Decimal(rangeFirst(entry)),
                      Decimal(rangeLast(entry))};
        }
        for (std::int64_t number = run.First; number <= runLast; ++number) {
            if (!lineHasFinding(run, number))
                continue;
            const std::uint64_t line =
                run.FirstLine + static_cast<std::uint64_t>(number - run.First);
            if (!m_findings.Keeps(FindingCode::ParameterBackPointer, line)) {
                // The later lines of the run would not be kept either: count them at once.
                m_findings.CountOnly(FindingCode::ParameterBackPointer,
                                     countWithFinding(run, number, runLast));
                break;
            }
            m_findings.Add({FindingCode::ParameterBackPointer, line,
                            static_cast<std::uint32_t>(kBackPointerOffset + 1), values, detail});
        }
    }

    // Lines of first..last (of the P numbers) that have a back-pointer finding.
    const auto findingsIn = [&](std::int64_t first, std::int64_t last) -> std::uint64_t {
        if (allFindings == 0 || m_runs.empty() || last < first)
            return 0;
        // The first run that ends at or after `first`, the last that starts at or before `last`.
        const std::size_t below = lastRunFrom(first);
        std::size_t i = below == kNone ? 0 : below;
        if (below != kNone && std::int64_t{m_runs[i].First} + m_runs[i].Length - 1 < first)
            ++i;
        const std::size_t j = lastRunFrom(last);
        if (j == kNone || i > j || i >= m_runs.size())
            return 0;
        const Run& a = m_runs[i];
        const Run& b = m_runs[j];
        const auto endOf = [](const Run& run) { return std::int64_t{run.First} + run.Length - 1; };
        if (i == j)
            return countWithFinding(a, std::max<std::int64_t>(first, a.First),
                                    std::min(last, endOf(a)));
        return countWithFinding(a, std::max<std::int64_t>(first, a.First), endOf(a)) +
               (findingsBefore[j] - findingsBefore[i + 1]) +
               countWithFinding(b, b.First, std::min(last, endOf(b)));
    };

    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries[e];
        if (!(entry.Flags & kPointerValid))
            continue;
        const std::uint64_t entryLine = EntryLine(entry.LineLow, entry.LineHigh);
        // The run holding the P line numbered as the pointer.
        const std::size_t r = runAt(entry.Pointer);

        // parameter-type: that P line, where it starts a run (the entity type of a run's first
        // line is kept).
        const bool starts =
            r != kNone && m_runs[r].First == static_cast<std::uint32_t>(entry.Pointer);
        const bool differs = starts && (entry.Flags & kTypeRead) &&
                             (!(m_runs[r].Flags & kRunTypeRead) || m_runs[r].Type != entry.Type);
        if (differs && Wanted(FindingCode::ParameterType, m_runs[r].FirstLine)) {
            const Run& run = m_runs[r];
            const std::string number =
                (entry.Flags & kNumberRead) ? Decimal(std::uint64_t{entry.Number}) : "?";
            if (!(run.Flags & kRunTypeRead)) {
                m_findings.Add({FindingCode::ParameterType,
                                run.FirstLine,
                                1,
                                {std::string(), Decimal(std::int64_t{entry.Type}), number},
                                FindingDetail::Unreadable});
            } else {
                m_findings.Add(
                    {FindingCode::ParameterType,
                     run.FirstLine,
                     1,
                     {Decimal(std::int64_t{run.Type}), Decimal(std::int64_t{entry.Type}), number}});
            }
        }

        if (!readToEnd || !hasRange(entry))
            continue;
        const std::int64_t first = rangeFirst(entry);
        const std::int64_t last = rangeLast(entry);
        const auto size = static_cast<std::uint64_t>(last - first + 1);
        // Every P number of the range exists when the unbroken stretch from the first reaches
        // the last.
        if (r == kNone || std::int64_t{stretchEnd[r]} < last) {
            if (Wanted(FindingCode::DirectoryPointer, entryLine)) {
                const std::int64_t missing = r == kNone ? first : std::int64_t{stretchEnd[r]} + 1;
                m_findings.Add({FindingCode::DirectoryPointer,
                                entryLine,
                                0,
                                {Decimal(missing), Decimal(first), Decimal(last)},
                                FindingDetail::MissingLine});
            }
            continue;
        }
        const std::uint64_t pointingBack =
            (entry.Flags & kFirstWithNumber) ? std::uint64_t{backInRange[e]} : 0;
        if ((pointingBack + findingsIn(first, last) != size || (entry.Flags & kStrayBack)) &&
            Wanted(FindingCode::DirectoryPointer, entryLine)) {
            m_findings.Add({FindingCode::DirectoryPointer,
                            entryLine,
                            0,
                            {Decimal(first), Decimal(last)},
                            FindingDetail::BackPointers});
        }
    }
}

} // namespace engine

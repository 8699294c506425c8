#include "engine/structure_checks.h"

#include "engine/analysis.h"
#include "engine/global_section.h"
#include "engine/saturating.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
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

// The section of each byte in column 73; -1 for a byte that is no section letter.
constexpr std::array<std::int8_t, 256> kSectionOf = [] {
    std::array<std::int8_t, 256> sections{};
    sections.fill(-1);
    for (int section = kStart; section <= kTerminate; ++section)
        sections[static_cast<unsigned char>(kSectionLetters[section])] =
            static_cast<std::int8_t>(section);
    return sections;
}();

// The letter in column 73 of the first line (the flag line) of a file in the compressed form.
constexpr char kCompressedLetter = 'C';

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

// Each G line gives its columns 1-72 to the Global text.
constexpr std::size_t kGlobalTextPerLine = kDataColumns;

// A value shown in a message is cut to this many bytes, "..." marking the cut.
constexpr std::size_t kShownValueBytes = 40;

// An entry's state: the P lines taken up (bits 0-23), then flags.
constexpr std::uint32_t kTakenUp = (std::uint32_t{1} << 24) - 1;
constexpr std::uint32_t kNumberRead = std::uint32_t{1} << 24;      // its sequence number was read
constexpr std::uint32_t kPointerValid = std::uint32_t{1} << 25;    // pointer read, at least 1
constexpr std::uint32_t kCountValid = std::uint32_t{1} << 26;      // line count read, at least 1
constexpr std::uint32_t kNamedByRun = std::uint32_t{1} << 27;      // at the end: a run names it
constexpr std::uint32_t kTypeCompared = std::uint32_t{1} << 28;    // with its P line's, as it came
constexpr std::uint32_t kFirstWithNumber = std::uint32_t{1} << 29; // at the end: no earlier entry
                                                                   // has its number
constexpr std::uint32_t kConfirmed = std::uint32_t{1} << 30; // at the end: its range is confirmed
constexpr std::uint32_t kStrayBack = std::uint32_t{1} << 31; // at the end: a line outside its
                                                             // range points back to it and has
                                                             // no back-pointer finding
constexpr std::uint32_t kHasRange = kPointerValid | kCountValid;

// The entity type of an entry whose type field is no integer (no 8-column field reads so).
constexpr std::int32_t kUnreadType = std::numeric_limits<std::int32_t>::min();

// At the end, what the runs that name an entry tell of it: how many of their lines point back
// into its range (bits 0-23; no more than there are P numbers), and whether runs hold the P
// lines at its ends, or just before or after it.
constexpr std::uint32_t kTallyLines = (std::uint32_t{1} << 24) - 1;
constexpr std::uint32_t kRunAtFirst = std::uint32_t{1} << 24;
constexpr std::uint32_t kRunAtLast = std::uint32_t{1} << 25;
constexpr std::uint32_t kRunBeside = std::uint32_t{1} << 26;

// The back pointer of a run whose back pointer field is no integer (no 7-column field reads so).
constexpr std::int32_t kUnreadBack = std::numeric_limits<std::int32_t>::min();

constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxEntries = kNoEntry - 1;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::uint64_t kNoPointer = std::numeric_limits<std::uint64_t>::max();

// P numbers have at most 7 digits.
constexpr std::uint32_t kHighestSequence = 9'999'999;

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
inline std::uint64_t ZeroBytes(std::uint64_t word)
{
    return ~(((word & ~kHighBits) + ~kHighBits) | word) & kHighBits;
}

// A field of blanks followed by decimal digits, the usual form of a card's number fields, read
// eight bytes at once. Answers the number of digits (0 for blanks only) and sets `value`, or
// answers -1 when the bytes have another form (or the machine is not little-endian): the caller
// then reads them one by one.
inline int BlanksThenDigits(std::uint64_t word, std::uint32_t& value)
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
// all), then optionally E or D (either case) and a signed integer exponent; blanks around. `positive` says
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
        // Many writers use a lower-case exponent ("1.0e-08"); every reader takes it.
        if (text[i] != 'E' && text[i] != 'D' && text[i] != 'e' && text[i] != 'd')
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

// The index of the last of `n` items whose key (`keyAt(index)`) is at most `value`, kNone when
// there is none. The items are in rising order of key. Lookups mostly land a step or two from
// the one before, so the place of the last answer (`hint`) is tried first, then a binary search
// is made.
template <class KeyAt>
std::size_t LastAtMost(std::size_t n, std::size_t& hint, std::int64_t value, KeyAt keyAt)
{
    const auto isAnswer = [&](std::size_t i) {
        return keyAt(i) <= value && (i + 1 == n || keyAt(i + 1) > value);
    };
    if (hint < n) {
        if (isAnswer(hint))
            return hint;
        if (hint + 1 < n && isAnswer(hint + 1))
            return hint += 1;
        if (hint > 0 && isAnswer(hint - 1))
            return hint -= 1;
    }
    if (n == 0 || keyAt(0) > value)
        return kNone;
    std::size_t low = 0;  // key at most value
    std::size_t high = n; // key above value, or the end
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(middle) <= value)
            low = middle;
        else
            high = middle;
    }
    hint = low;
    return low;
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

// An 8-column integer field at `field` (of a card long enough), read as ReadCardInteger does.
inline bool ReadField8(const char* field, std::int32_t& value)
{
    std::uint32_t number = 0;
    if (BlanksThenDigits(Load8(field), number) >= 0) {
        value = static_cast<std::int32_t>(number); // at most 8 digits
        return true;
    }
    return ReadCardInteger(std::string_view(field, kFieldWidth), value);
}

// The back pointer of a P line of at least 72 columns (columns 66-72, `data` the line), read as
// ReadCardInteger does; `word` holds columns 65-72, column 65 made a blank.
bool ReadBackPointer(std::uint64_t word, const char* data, std::int32_t& value)
{
    std::uint32_t number = 0;
    if (BlanksThenDigits(word, number) >= 0) {
        value = static_cast<std::int32_t>(number);
        return true;
    }
    return ReadCardInteger(std::string_view(data + kBackPointerOffset, kFieldWidth - 1), value);
}

bool ReadEntityTypeText(std::string_view head, char param, bool paramUsable, char record,
                        bool recordUsable, std::int32_t& value);

// The entity type of a P line: columns 1-64 up to the first parameter or record delimiter
// (`param`, `record`; 0 when unusable), read as ReadCardInteger does.
inline bool ReadEntityType(std::string_view head, char param, bool paramUsable, char record,
                           bool recordUsable, std::int32_t& value)
{
    // Mostly digits right before a delimiter ("110,").
    std::int32_t number = 0;
    for (std::size_t i = 0; i < kFieldWidth && i < head.size(); ++i) {
        const char c = head[i];
        if (IsDigit(c)) {
            number = number * 10 + (c - '0');
            continue;
        }
        if (i > 0 && ((paramUsable && c == param) || (recordUsable && c == record))) {
            value = number;
            return true;
        }
        break;
    }
    return ReadEntityTypeText(head, param, paramUsable, record, recordUsable, value);
}

[[gnu::cold]] bool ReadEntityTypeText(std::string_view head, char param, bool paramUsable,
                                      char record, bool recordUsable, std::int32_t& value)
{
    std::string_view parameters = head.substr(0, std::min(head.size(), kParameterColumns));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if ((paramUsable && c == param) || (recordUsable && c == record)) {
            parameters = parameters.substr(0, i);
            break;
        }
    }
    return ReadCardInteger(parameters, value);
}

// Sets the bits of numbers first to last of a bit table large enough.
void SetBits(std::vector<std::uint64_t>& bits, std::uint64_t first, std::uint64_t last)
{
    const auto firstWord = static_cast<std::size_t>(first / 64);
    const auto lastWord = static_cast<std::size_t>(last / 64);
    const std::uint64_t fromFirst = ~std::uint64_t{0} << (first % 64);
    const std::uint64_t toLast = ~std::uint64_t{0} >> (63 - last % 64);
    if (firstWord == lastWord) {
        bits[firstWord] |= fromFirst & toLast;
        return;
    }
    bits[firstWord] |= fromFirst;
    for (std::size_t w = firstWord + 1; w < lastWord; ++w)
        bits[w] = ~std::uint64_t{0};
    bits[lastWord] |= toLast;
}

// For a bit table, the bits set before each stretch of 8 words (512 numbers), and in all at the
// end.
void CountBits(const std::vector<std::uint64_t>& bits, std::vector<std::uint32_t>& counts)
{
    counts.assign((bits.size() + 7) / 8 + 1, 0);
    std::uint32_t total = 0;
    for (std::size_t w = 0; w < bits.size(); ++w) {
        if (w % 8 == 0)
            counts[w / 8] = total;
        total += static_cast<std::uint32_t>(std::popcount(bits[w]));
    }
    counts.back() = total;
}

// The bits set for numbers below `end`.
std::uint64_t BitsBelow(const std::vector<std::uint64_t>& bits,
                        const std::vector<std::uint32_t>& counts, std::uint64_t end)
{
    if (end >= std::uint64_t{bits.size()} * 64)
        return counts.back();
    const auto word = static_cast<std::size_t>(end / 64);
    std::uint64_t count = counts[word / 8];
    for (std::size_t w = word / 8 * 8; w < word; ++w)
        count += static_cast<std::uint64_t>(std::popcount(bits[w]));
    const std::uint64_t below = (std::uint64_t{1} << (end % 64)) - 1;
    return count + static_cast<std::uint64_t>(std::popcount(bits[word] & below));
}

// The bits set for numbers first to last.
std::uint64_t BitsIn(const std::vector<std::uint64_t>& bits,
                     const std::vector<std::uint32_t>& counts, std::int64_t first,
                     std::int64_t last)
{
    if (last < first)
        return 0;
    return BitsBelow(bits, counts, static_cast<std::uint64_t>(last) + 1) -
           BitsBelow(bits, counts, static_cast<std::uint64_t>(first));
}

// The first number from `from` on whose bit is not set.
std::uint64_t FirstUnset(const std::vector<std::uint64_t>& bits, std::uint64_t from)
{
    for (std::uint64_t n = from; n < std::uint64_t{bits.size()} * 64;) {
        const std::uint64_t unset = ~bits[static_cast<std::size_t>(n / 64)] >> (n % 64);
        if (unset != 0)
            return n + static_cast<std::uint64_t>(std::countr_zero(unset));
        n = (n / 64 + 1) * 64;
    }
    return std::max(from, std::uint64_t{bits.size()} * 64);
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
    const auto byte = static_cast<unsigned char>(line.Head[controlColumn - 1]);
    const char hex[] = {kHex[byte >> 4], kHex[byte & 15]};
    m_findings.Add({FindingCode::ControlCharacter,
                    line.Number,
                    static_cast<std::uint32_t>(controlColumn),
                    {Decimal(controlColumn), std::string(hex, 2)}});
}

std::uint64_t StructureChecks::EntryLine(std::size_t index) const
{
    const auto high = static_cast<std::uint64_t>(
        std::upper_bound(m_lineEpochs.begin(), m_lineEpochs.end(), index) - m_lineEpochs.begin());
    return (high << 32) | EntryAt(index).LineLow;
}

void StructureChecks::MakeRoomForEntry(std::uint64_t line)
{
    if (m_entryCount == m_blocks.size() * kBlockEntries) {
        // Left uninitialised: every entry is written whole before it is read.
        m_blocks.emplace_back(new Entry[kBlockEntries]);
        NoteKept();
    }
    while (m_lineEpochs.size() < (line >> 32))
        m_lineEpochs.push_back(static_cast<std::uint32_t>(m_entryCount));
}

bool StructureChecks::ReadRepeatedField(const char* field, std::int32_t& value)
{
    // The digits stand at the end of a field: its high bytes are folded in before hashing.
    const std::uint64_t word = Load8(field);
    FieldMemo& memo =
        m_fieldMemo[((word ^ (word >> 32)) * 0x9E3779B97F4A7C15u) >> (64 - kFieldMemoBits)];
    if (memo.Word != word) [[unlikely]]
        Remember(memo, field);
    value = memo.Value;
    return memo.Read;
}

void StructureChecks::Remember(FieldMemo& memo, const char* field)
{
    memo.Word = Load8(field);
    memo.Read = ReadField8(field, memo.Value);
}

void StructureChecks::DirectoryLine(const LineFacts& line, bool numberRead, std::uint32_t number)
{
    // The line has at least 73 columns: every field is whole.
    const char* const data = line.Head.data();
    const bool opensEntry = m_lineCounts[kDirectory] % 2 == 0;
    if (opensEntry) {
        m_entryOpen = false;
        m_entryTypeField = Load8(data + kTypeOffset);
        if (Load8(data + kStatusOffset) != kOnes * '0') [[unlikely]]
            CheckStatusNumber(line);
        std::int32_t type = 0;
        const bool typeRead = ReadRepeatedField(data + kTypeOffset, type);
        std::int32_t pointer = 0;
        const bool pointerValid = ReadField8(data + kPointerOffset, pointer) && pointer >= 1;
        if (!pointerValid) [[unlikely]]
            PointerFinding(line);
        if (m_entryCount >= kMaxEntries) [[unlikely]]
            return;
        if (m_entryCount == m_blocks.size() * kBlockEntries ||
            (line.Number >> 32) > m_lineEpochs.size()) [[unlikely]]
            MakeRoomForEntry(line.Number);

        Entry& entry = EntryAt(m_entryCount);
        entry.Number = numberRead ? number : 0;
        entry.Pointer = pointerValid ? static_cast<std::uint32_t>(pointer) : 0;
        entry.Count = 0;
        entry.Type = typeRead ? type : kUnreadType;
        entry.LineLow = static_cast<std::uint32_t>(line.Number);
        entry.State = (numberRead ? kNumberRead : 0) | (pointerValid ? kPointerValid : 0);
        // Whether the entries as read stay in rising order of number and of pointer.
        const bool first = m_entryCount == 0;
        m_numbersRising = m_numbersRising && numberRead && (first || number > m_lastNumber);
        m_pointersRising = m_pointersRising && pointerValid &&
                           (first || static_cast<std::uint32_t>(pointer) >= m_lastPointer);
        m_lastNumber = entry.Number;
        m_lastPointer = entry.Pointer;
        m_typesPending += pointerValid && typeRead;
        ++m_entryCount;
        m_entryOpen = true;
        // The place of P numbers among the pointers is looked up afresh.
        m_pointerCursorStale = true;
        m_nextPointer = 0;
        return;
    }

    // The entry's second line. Its type field is mostly the same text as the first line's.
    if (Load8(data + kTypeOffset) != m_entryTypeField) [[unlikely]]
        CompareTypeFields(line);
    if (!m_entryOpen)
        return;
    m_entryOpen = false;
    Entry& entry = EntryAt(m_entryCount - 1);
    std::int32_t count = 0;
    if (ReadRepeatedField(data + kLineCountOffset, count) && count >= 1) [[likely]] {
        entry.Count = static_cast<std::uint32_t>(count);
        entry.State |= kCountValid;
        m_ranges += (entry.State & kPointerValid) != 0;
    } else if (entry.State & kPointerValid) {
        // One finding per entry: a bad pointer was reported already.
        CountFinding(line);
    }
}

void StructureChecks::CheckStatusNumber(const LineFacts& line)
{
    const std::string_view field = line.Head.substr(kStatusOffset, kFieldWidth);
    if (!IsStatusNumberSound(field) && Wanted(FindingCode::StatusNumber, line.Number))
        m_findings.Add(
            {FindingCode::StatusNumber, line.Number, kStatusOffset + 1, {std::string(field)}});
}

void StructureChecks::PointerFinding(const LineFacts& line)
{
    if (Wanted(FindingCode::DirectoryPointer, line.Number))
        m_findings.Add({FindingCode::DirectoryPointer,
                        line.Number,
                        kPointerOffset + 1,
                        {std::string(TrimBlanks(line.Head.substr(kPointerOffset, kFieldWidth)))}});
}

void StructureChecks::CompareTypeFields(const LineFacts& line)
{
    char firstField[kFieldWidth];
    std::memcpy(firstField, &m_entryTypeField, kFieldWidth);
    char secondText[kFieldWidth];
    char firstText[kFieldWidth];
    const std::string_view second(
        secondText, WithoutBlanks(line.Head.substr(kTypeOffset, kFieldWidth), secondText));
    const std::string_view first(
        firstText, WithoutBlanks(std::string_view(firstField, kFieldWidth), firstText));
    if (second != first && Wanted(FindingCode::DirectoryType, line.Number)) {
        m_findings.Add({FindingCode::DirectoryType,
                        line.Number,
                        kTypeOffset + 1,
                        {std::string(second), std::string(first)}});
    }
}

void StructureChecks::CountFinding(const LineFacts& line)
{
    // At the field itself: the entry's second line.
    if (Wanted(FindingCode::DirectoryPointer, line.Number)) {
        m_findings.Add({FindingCode::DirectoryPointer,
                        line.Number,
                        static_cast<std::uint32_t>(kLineCountOffset + 1),
                        {std::string(TrimBlanks(line.Head.substr(kLineCountOffset, kFieldWidth)))},
                        FindingDetail::LineCount});
    }
}

void StructureChecks::IndexByNumber(std::size_t count)
{
    // The old table goes first, so that two are never held at once.
    std::vector<std::uint32_t>().swap(m_byNumber);
    std::size_t numbered = 0;
    for (std::size_t i = 0; i < count; ++i)
        numbered += (EntryAt(i).State & kNumberRead) != 0;
    m_byNumber.reserve(numbered);
    for (std::size_t i = 0; i < count; ++i) {
        if (EntryAt(i).State & kNumberRead)
            m_byNumber.push_back(static_cast<std::uint32_t>(i));
    }
    // Equal numbers in file order: the first is the one a back pointer names.
    std::stable_sort(
        m_byNumber.begin(), m_byNumber.end(),
        [this](std::uint32_t a, std::uint32_t b) { return EntryAt(a).Number < EntryAt(b).Number; });
    m_numberIndexed = count;
    m_numberHint = 0;
    NoteKept();
}

void StructureChecks::IndexByPointer(std::size_t count)
{
    std::vector<std::uint32_t>().swap(m_byPointer);
    std::size_t valid = 0;
    for (std::size_t i = 0; i < count; ++i)
        valid += (EntryAt(i).State & kPointerValid) != 0;
    m_byPointer.reserve(valid);
    for (std::size_t i = 0; i < count; ++i) {
        if (EntryAt(i).State & kPointerValid)
            m_byPointer.push_back(static_cast<std::uint32_t>(i));
    }
    std::stable_sort(m_byPointer.begin(), m_byPointer.end(),
                     [this](std::uint32_t a, std::uint32_t b) {
                         return EntryAt(a).Pointer < EntryAt(b).Pointer;
                     });
    m_pointerIndexed = count;
    m_pointerCursorStale = true;
    NoteKept();
}

std::size_t StructureChecks::FirstEntryNamed(std::int64_t number, std::size_t& hint) const
{
    if (number < 0)
        return kNone;
    // The first entry with the number: the one after the last with a lower number.
    std::size_t at = 0;
    if (m_numbersRising) {
        const std::size_t below = LastAtMost(m_entryCount, hint, number - 1, [this](std::size_t i) {
            return std::int64_t{EntryAt(i).Number};
        });
        at = below == kNone ? 0 : below + 1;
        if (at < m_entryCount && EntryAt(at).Number == number)
            return at;
        return kNone;
    }
    const std::size_t below =
        LastAtMost(m_byNumber.size(), hint, number - 1,
                   [this](std::size_t i) { return std::int64_t{EntryAt(m_byNumber[i]).Number}; });
    at = below == kNone ? 0 : below + 1;
    if (at < m_byNumber.size() && EntryAt(m_byNumber[at]).Number == number)
        return m_byNumber[at];
    return kNone;
}

std::size_t StructureChecks::EntryNamedWhileReading(std::int32_t back)
{
    if (m_numbersRising) {
        // In a sound file the next P lines point back to the next entry.
        const std::size_t next = m_owner + 1;
        if (next < m_entryCount && EntryAt(next).Number == static_cast<std::uint32_t>(back))
            return next;
    } else if (m_entryCount != m_numberIndexed &&
               (m_numberIndexed == 0 || m_entryCount >= 2 * m_numberIndexed)) {
        // Entries read after the table was made are looked up only once it is made again,
        // when they have doubled; until then lines naming them are kept as runs.
        IndexByNumber(m_entryCount);
    }
    return FirstEntryNamed(back, m_numberHint);
}

StructureChecks::Entry* StructureChecks::OwnerNamed(std::int32_t back)
{
    const std::size_t e = EntryNamedWhileReading(back);
    if (e == kNone)
        return nullptr;
    m_owner = e;
    m_ownerEntry = &EntryAt(e);
    return m_ownerEntry;
}

void StructureChecks::CompareType(Entry& entry, const LineFacts& line, int& typeRead,
                                  std::int32_t& type)
{
    const std::uint32_t state = entry.State;
    entry.State = state | kTypeCompared;
    if ((state & kTypeCompared) || entry.Type == kUnreadType)
        return;
    --m_typesPending;
    // The line's entity type, read once for all the entries pointing to it.
    if (typeRead < 0)
        typeRead = ReadEntityType(line.Head, m_paramDelimiter, m_paramDelimiterUsable,
                                  m_recordDelimiter, m_recordDelimiterUsable, type);
    if (!typeRead || type != entry.Type) [[unlikely]]
        TypeFinding(entry, line, typeRead != 0, type);
}

void StructureChecks::TypeFinding(const Entry& entry, const LineFacts& line, bool typeRead,
                                  std::int32_t type)
{
    if (!Wanted(FindingCode::ParameterType, line.Number))
        return;
    const std::string entryNumber =
        (entry.State & kNumberRead) ? Decimal(std::uint64_t{entry.Number}) : "?";
    if (!typeRead) {
        m_findings.Add({FindingCode::ParameterType,
                        line.Number,
                        1,
                        {std::string(), Decimal(std::int64_t{entry.Type}), entryNumber},
                        FindingDetail::Unreadable});
    } else {
        m_findings.Add(
            {FindingCode::ParameterType,
             line.Number,
             1,
             {Decimal(std::int64_t{type}), Decimal(std::int64_t{entry.Type}), entryNumber}});
    }
}

void StructureChecks::CompareTypesAtCursor(const LineFacts& line, std::uint32_t number)
{
    // Entries as read, in pointer order: the one at the cursor points to this line, and maybe
    // some after it.
    int typeRead = -1; // not read yet
    std::int32_t type = 0;
    std::size_t cursor = m_pointerCursor;
    std::uint64_t next = kNoPointer;
    for (; cursor < m_entryCount; ++cursor) {
        Entry& entry = EntryAt(cursor);
        if (entry.Pointer != number) {
            next = entry.Pointer;
            break;
        }
        CompareType(entry, line, typeRead, type);
    }
    m_pointerCursor = cursor;
    m_pointerQuery = number;
    m_nextPointer = next;
}

void StructureChecks::CompareTypesWithEntries(const LineFacts& line, std::uint32_t number)
{
    int typeRead = -1; // not read yet
    std::int32_t type = 0;

    // The entries in pointer order: as read, or through the table.
    std::size_t size = m_entryCount;
    if (!m_pointersRising) {
        if (m_entryCount != m_pointerIndexed &&
            (m_pointerIndexed == 0 || m_entryCount >= 2 * m_pointerIndexed))
            IndexByPointer(m_entryCount);
        size = m_byPointer.size();
    }
    const auto entryAt = [this](std::size_t i) -> Entry& {
        return EntryAt(m_pointersRising ? i : m_byPointer[i]);
    };
    // P numbers mostly rise: the cursor moves forward; after a number below the last, or once
    // entries were added, the place is found by a binary search.
    std::size_t cursor = m_pointerCursor;
    if (m_pointerCursorStale || number <= m_pointerQuery) {
        std::size_t low = 0;
        std::size_t high = size;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (entryAt(middle).Pointer < number)
                low = middle + 1;
            else
                high = middle;
        }
        cursor = low;
        m_pointerCursorStale = false;
    } else {
        while (cursor < size && entryAt(cursor).Pointer < number)
            ++cursor;
    }
    for (; cursor < size && entryAt(cursor).Pointer == number; ++cursor)
        CompareType(entryAt(cursor), line, typeRead, type);
    // The cursor is at the first entry pointing beyond `number`.
    m_pointerCursor = cursor;
    m_pointerQuery = number;
    m_nextPointer = cursor < size ? entryAt(cursor).Pointer : kNoPointer;
}

void StructureChecks::StartSeenNumbers()
{
    m_seenStarted = true;
    if (!m_anyParameterNumber)
        return;
    // Room up to the highest number at once; every P number seen so far was taken up by an
    // entry or is in a run.
    m_seen.assign(m_highestParameterNumber / 64 + 1, 0);
    NoteKept();
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Entry* const block = m_blocks[b].get();
        const std::size_t count = std::min(kBlockEntries, m_entryCount - b * kBlockEntries);
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::uint32_t taken = block[i].State & kTakenUp; taken != 0)
                SetBits(m_seen, block[i].Pointer, std::uint64_t{block[i].Pointer} + taken - 1);
        }
    }
    for (const Run& run : m_runs)
        SetBits(m_seen, run.First, std::uint64_t{run.First} + run.Length - 1);
}

void StructureChecks::MarkSeen(std::uint32_t first, std::uint32_t count)
{
    const std::uint64_t last = std::uint64_t{first} + count - 1;
    const auto words = static_cast<std::size_t>(last / 64 + 1);
    if (words > m_seen.size()) {
        if (words > m_seen.capacity()) {
            const std::size_t most = kHighestSequence / 64 + 1;
            m_seen.reserve(
                std::max(words, std::min(most, m_seen.capacity() + m_seen.capacity() / 2)));
            NoteKept();
        }
        m_seen.resize(words, 0);
    }
    SetBits(m_seen, first, last);
}

bool StructureChecks::IsNewParameterNumber(std::uint32_t number)
{
    if ((number > m_highestParameterNumber || !m_anyParameterNumber) && !m_seenStarted) [[likely]] {
        m_anyParameterNumber = true;
        m_highestParameterNumber = number;
        return true;
    }
    return IsNewAmongSeen(number);
}

bool StructureChecks::IsNewAmongSeen(std::uint32_t number)
{
    if (!m_anyParameterNumber || number > m_highestParameterNumber) {
        m_anyParameterNumber = true;
        m_highestParameterNumber = number;
        if (m_seenStarted)
            MarkSeen(number, 1);
        return true;
    }
    // A number below the highest: from now on a bit per number tells repeated ones.
    if (!m_seenStarted)
        StartSeenNumbers();
    if ((m_seen[number / 64] >> (number % 64)) & 1)
        return false;
    MarkSeen(number, 1);
    return true;
}

void StructureChecks::ParameterLine(const LineFacts& line, std::uint32_t number)
{
    // A number that an earlier P line had takes no part either.
    if (!IsNewParameterNumber(number)) [[unlikely]]
        return;
    // The back pointer, columns 66-72 (column 65 taken as a blank). The lines of one entity
    // mostly have the same text there.
    const char* const data = line.Head.data();
    const std::uint64_t backWord =
        (Load8(data + kBackPointerOffset - 1) & ~std::uint64_t{0xFF}) | ' ';
    if (backWord != m_backWord) [[unlikely]] {
        m_backWord = backWord;
        m_backRead = ReadBackPointer(backWord, data, m_back);
    }
    const std::int32_t back = m_back;
    const bool backRead = m_backRead;

    // The entity type of a line that entries read before it point to is compared at once.
    if (m_typesPending > 0 && (number >= m_nextPointer || number <= m_pointerQuery)) {
        if (number == m_nextPointer && m_pointersRising && !m_pointerCursorStale) [[likely]]
            CompareTypesAtCursor(line, number);
        else
            CompareTypesWithEntries(line, number);
    }

    // Mostly the line is the next of those of the entry the line before went to.
    if (backRead && back >= 0) [[likely]] {
        Entry* entry = m_ownerEntry;
        if (entry == nullptr || entry->Number != static_cast<std::uint32_t>(back)) [[unlikely]]
            entry = OwnerNamed(back);
        if (entry != nullptr) {
            const std::uint32_t taken = entry->State & kTakenUp;
            if ((entry->State & kHasRange) == kHasRange &&
                std::uint64_t{entry->Pointer} + taken == number && taken < entry->Count &&
                taken < kTakenUp) [[likely]] {
                ++entry->State;
                m_rangesTakenUp += taken + 1 == entry->Count;
                return;
            }
        }
    }
    AddToRuns(line, number, backRead, back);
}

void StructureChecks::AddToRuns(const LineFacts& line, std::uint32_t number, bool backRead,
                                std::int32_t back)
{
    if (!m_runs.empty()) {
        Run& run = m_runs.back();
        const bool sameBack = run.Back == (backRead ? back : kUnreadBack);
        if (sameBack && std::uint64_t{run.First} + run.Length == number &&
            run.FirstLine + run.Length == line.Number) {
            ++run.Length;
            return;
        }
    }
    Run run{};
    run.FirstLine = line.Number;
    run.First = number;
    run.Length = 1;
    run.Back = backRead ? back : kUnreadBack;
    if (!ReadEntityType(line.Head, m_paramDelimiter, m_paramDelimiterUsable, m_recordDelimiter,
                        m_recordDelimiterUsable, run.Type))
        run.Type = kUnreadType;
    const std::size_t capacity = m_runs.capacity();
    m_runs.push_back(run);
    if (m_runs.capacity() != capacity)
        NoteKept();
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
            // A string written without its count and H: a file name or a system's name
            // written bare, which shifts every later parameter for a reader.
            const bool stringParameter = parameter == 3 || parameter == 4 || parameter == 5 ||
                                         parameter == 6 || parameter == 12 || parameter == 15 ||
                                         parameter == 21 || parameter == 22 || parameter == 26;
            switch (stringParameter && !hollerith ? 0 : parameter) {
            case 0:
                report(FindingDetail::NotHollerith);
                break;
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
    if (m_entryCount == 0 && m_runs.empty())
        return;
    // The pointer order served the P lines as they came.
    std::vector<std::uint32_t>().swap(m_byPointer);
    m_pointerIndexed = 0;

    // Runs by P number: no number is in two runs. Entries by number, through the table when
    // they were not read in that order; a back pointer names the first entry with its number.
    const auto runBefore = [](const Run& a, const Run& b) { return a.First < b.First; };
    if (!std::is_sorted(m_runs.begin(), m_runs.end(), runBefore))
        std::sort(m_runs.begin(), m_runs.end(), runBefore);
    if (!m_numbersRising) {
        IndexByNumber(m_entryCount);
        for (std::size_t i = 0; i < m_byNumber.size(); ++i) {
            if (i == 0 || EntryAt(m_byNumber[i - 1]).Number != EntryAt(m_byNumber[i]).Number)
                EntryAt(m_byNumber[i]).State |= kFirstWithNumber;
        }
    }
    const auto isFirst = [this](const Entry& e) {
        return m_numbersRising || (e.State & kFirstWithNumber);
    };
    const auto hasRange = [](const Entry& e) { return (e.State & kHasRange) == kHasRange; };
    const auto rangeFirst = [](const Entry& e) { return std::int64_t{e.Pointer}; };
    const auto rangeLast = [](const Entry& e) {
        return std::int64_t{e.Pointer} + std::int64_t{e.Count} - 1;
    };

    std::size_t runHint = 0;
    const auto runAt = [&](std::int64_t number) -> const Run* {
        const std::size_t r = LastAtMost(m_runs.size(), runHint, number, [this](std::size_t i) {
            return std::int64_t{m_runs[i].First};
        });
        if (r == kNone || number - m_runs[r].First >= m_runs[r].Length)
            return nullptr;
        return &m_runs[r];
    };

    // parameter-type of the entries read after the P line they point to: where that line
    // starts a run (whose first line's type is kept).
    for (std::size_t e = 0; m_typesPending > 0 && e < m_entryCount; ++e) {
        const Entry& entry = EntryAt(e);
        if ((entry.State & (kPointerValid | kTypeCompared)) != kPointerValid ||
            entry.Type == kUnreadType)
            continue;
        const Run* run = runAt(entry.Pointer);
        if (run == nullptr || run->First != entry.Pointer)
            continue;
        if ((run->Type != kUnreadType && run->Type == entry.Type) ||
            !Wanted(FindingCode::ParameterType, run->FirstLine))
            continue;
        const std::string number =
            (entry.State & kNumberRead) ? Decimal(std::uint64_t{entry.Number}) : "?";
        if (run->Type == kUnreadType) {
            m_findings.Add({FindingCode::ParameterType,
                            run->FirstLine,
                            1,
                            {std::string(), Decimal(std::int64_t{entry.Type}), number},
                            FindingDetail::Unreadable});
        } else {
            m_findings.Add(
                {FindingCode::ParameterType,
                 run->FirstLine,
                 1,
                 {Decimal(std::int64_t{run->Type}), Decimal(std::int64_t{entry.Type}), number}});
        }
    }

    // The P lines taken up by an entry point back into its range: only runs can disagree.
    const bool anyRuns = !m_runs.empty();
    const auto lineHasFinding = [&](const Run& run, std::int64_t number) {
        if (run.Back == kUnreadBack || run.Named == kNoEntry)
            return true;
        const Entry& entry = EntryAt(run.Named);
        return (entry.State & kConfirmed) &&
               (number < rangeFirst(entry) || number > rangeLast(entry));
    };
    const auto countWithFinding = [&](const Run& run, std::int64_t first,
                                      std::int64_t last) -> std::uint64_t {
        if (last < first)
            return 0;
        const auto all = static_cast<std::uint64_t>(last - first + 1);
        if (run.Back == kUnreadBack || run.Named == kNoEntry)
            return all;
        const Entry& entry = EntryAt(run.Named);
        if (!(entry.State & kConfirmed))
            return 0;
        const std::int64_t inFirst = std::max(first, rangeFirst(entry));
        const std::int64_t inLast = std::min(last, rangeLast(entry));
        return inLast < inFirst ? all : all - static_cast<std::uint64_t>(inLast - inFirst + 1);
    };
    if (anyRuns) {
        // Per run: the entry it names. Per entry named: the lines of runs that point back into
        // its range, and whether runs hold the lines at its ends or just beside it.
        for (Run& run : m_runs) {
            const std::size_t named =
                run.Back != kUnreadBack ? FirstEntryNamed(run.Back, m_numberHint) : kNone;
            run.Named = named == kNone ? kNoEntry : static_cast<std::uint32_t>(named);
            if (named == kNone)
                continue;
            Entry& entry = EntryAt(named);
            if (!(entry.State & kNamedByRun)) {
                entry.State |= kNamedByRun;
                entry.Tally = 0;
            }
            if (!hasRange(entry))
                continue;
            const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
            const auto holds = [&](std::int64_t number) {
                return number >= run.First && number <= runLast;
            };
            const std::int64_t first = rangeFirst(entry);
            const std::int64_t last = rangeLast(entry);
            const std::int64_t inFirst = std::max<std::int64_t>(run.First, first);
            const std::int64_t inLast = std::min(runLast, last);
            if (inFirst <= inLast)
                entry.Tally += static_cast<std::uint32_t>(inLast - inFirst + 1);
            entry.Tally |= (holds(first) ? kRunAtFirst : 0) | (holds(last) ? kRunAtLast : 0) |
                           (holds(first - 1) || holds(last + 1) ? kRunBeside : 0);
        }

        // A range is confirmed when the P lines at both its ends point back to its entry and
        // those just before and after it do not: the lines it took up point back to it, a line
        // taken up by another entry points back to that one, and the runs told the rest. Only
        // the entries that runs name need to know.
        for (const Run& run : m_runs) {
            if (run.Named == kNoEntry)
                continue;
            Entry& entry = EntryAt(run.Named);
            const std::uint32_t taken = entry.State & kTakenUp;
            if (hasRange(entry) && (taken >= 1 || (entry.Tally & kRunAtFirst)) &&
                (taken >= entry.Count || (entry.Tally & kRunAtLast)) && !(entry.Tally & kRunBeside))
                entry.State |= kConfirmed;
        }

        // An entry not confirmed that a line outside its range points back to.
        for (const Run& run : m_runs) {
            if (run.Named == kNoEntry)
                continue;
            Entry& entry = EntryAt(run.Named);
            if (!hasRange(entry) || (entry.State & kConfirmed))
                continue;
            const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
            if (run.First < rangeFirst(entry) || runLast > rangeLast(entry))
                entry.State |= kStrayBack;
        }

        // parameter-back-pointer: one finding per line, saying which entry's range holds the
        // line when one does.
        std::size_t holderHint = 0;
        for (const Run& run : m_runs) {
            const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
            if (countWithFinding(run, run.First, runLast) == 0)
                continue;
            std::vector<std::string> values;
            FindingDetail detail = FindingDetail::None;
            if (run.Back == kUnreadBack) {
                detail = FindingDetail::None;
            } else if (run.Named == kNoEntry) {
                detail = FindingDetail::NoEntry;
                values = {Decimal(std::int64_t{run.Back})};
            } else {
                const Entry& entry = EntryAt(run.Named);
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
                Finding finding{FindingCode::ParameterBackPointer, line,
                                static_cast<std::uint32_t>(kBackPointerOffset + 1), values,
                                detail};
                const std::size_t holder = EntryWhoseRangeHolds(number, run.Named, holderHint);
                if (holder != kNone) {
                    const Entry& entry = EntryAt(holder);
                    finding.Values.push_back((entry.State & kNumberRead)
                                                 ? Decimal(std::uint64_t{entry.Number})
                                                 : std::string("?"));
                    finding.Values.push_back(Decimal(rangeFirst(entry)));
                    finding.Values.push_back(Decimal(rangeLast(entry)));
                    finding.Detail = detail == FindingDetail::NoEntry ? FindingDetail::NoEntryInRange
                                     : detail == FindingDetail::OutsideRange
                                         ? FindingDetail::OutsideRangeInRange
                                         : FindingDetail::UnreadableInRange;
                }
                m_findings.Add(std::move(finding));
            }
        }
    }
    // When every range was taken up whole by its entry, and no line pointed elsewhere, the
    // range tests find nothing.
    if (!readToEnd || (m_runs.empty() && m_rangesTakenUp == m_ranges))
        return;

    // directory-pointer, the range tests. An entry that took up every line of its range has
    // them all, pointing back to it; the others are looked up in tables of a bit per P number:
    // the numbers seen, and those with a back-pointer finding.
    bool tablesMade = false;
    const auto makeTables = [&] {
        tablesMade = true;
        if (!m_seenStarted)
            StartSeenNumbers();
        m_blamed.assign(m_seen.size(), 0);
        for (const Run& run : m_runs) {
            const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
            if (run.Back == kUnreadBack || run.Named == kNoEntry) {
                SetBits(m_blamed, run.First, static_cast<std::uint64_t>(runLast));
                continue;
            }
            const Entry& entry = EntryAt(run.Named);
            if (!(entry.State & kConfirmed))
                continue;
            if (run.First < rangeFirst(entry))
                SetBits(m_blamed, run.First,
                        static_cast<std::uint64_t>(std::min(runLast, rangeFirst(entry) - 1)));
            if (runLast > rangeLast(entry))
                SetBits(m_blamed,
                        static_cast<std::uint64_t>(
                            std::max<std::int64_t>(run.First, rangeLast(entry) + 1)),
                        static_cast<std::uint64_t>(runLast));
        }
        CountBits(m_seen, m_seenRank);
        CountBits(m_blamed, m_blamedRank);
        NoteKept();
    };
    // The entries whose P lines pointing back are not their range; their findings say which
    // lines do point back, once those are gathered from the runs below.
    std::vector<std::uint32_t> disowned;
    for (std::size_t e = 0; e < m_entryCount; ++e) {
        const Entry& entry = EntryAt(e);
        if (!hasRange(entry))
            continue;
        const std::uint32_t taken = entry.State & kTakenUp;
        const bool first = isFirst(entry);
        const std::int64_t rangeStart = rangeFirst(entry);
        const std::int64_t rangeEnd = rangeLast(entry);
        if (first && taken == entry.Count) [[likely]] {
            if ((entry.State & kStrayBack) && Wanted(FindingCode::DirectoryPointer, EntryLine(e)))
                disowned.push_back(static_cast<std::uint32_t>(e));
            continue;
        }
        if (!tablesMade)
            makeTables();
        const auto size = static_cast<std::uint64_t>(rangeEnd - rangeStart + 1);
        if (BitsIn(m_seen, m_seenRank, rangeStart, rangeEnd) < size) {
            if (Wanted(FindingCode::DirectoryPointer, EntryLine(e))) {
                const std::uint64_t missing =
                    FirstUnset(m_seen, static_cast<std::uint64_t>(rangeStart));
                m_findings.Add({FindingCode::DirectoryPointer,
                                EntryLine(e),
                                0,
                                {Decimal(missing), Decimal(rangeStart), Decimal(rangeEnd)},
                                FindingDetail::MissingLine});
            }
            continue;
        }
        // An entry whose number an earlier entry has: which P lines point back to it cannot be
        // told (they name the earlier one), so its range is only tested for existence.
        if (!first && (entry.State & kNumberRead))
            continue;
        const std::uint64_t pointingBack =
            (entry.State & kNamedByRun) != 0 ? taken + (entry.Tally & kTallyLines) : taken;
        const std::uint64_t blamed = BitsIn(m_blamed, m_blamedRank, rangeStart, rangeEnd);
        if ((pointingBack + blamed != size || (entry.State & kStrayBack)) &&
            Wanted(FindingCode::DirectoryPointer, EntryLine(e)))
            disowned.push_back(static_cast<std::uint32_t>(e));
    }
    if (!disowned.empty())
        ReportDisowned(disowned);
}

void StructureChecks::ReportDisowned(const std::vector<std::uint32_t>& disowned)
{
    // The stretches of P numbers pointing back to each entry: the lines it took up in turn,
    // then those of the runs naming it (in order of number).
    struct Stretch
    {
        std::uint32_t Entry;
        std::uint32_t First;
        std::uint32_t Last;
    };
    std::vector<Stretch> stretches;
    for (const std::uint32_t e : disowned) {
        const Entry& entry = EntryAt(e);
        if (const std::uint32_t taken = entry.State & kTakenUp; taken != 0)
            stretches.push_back({e, entry.Pointer, entry.Pointer + taken - 1});
    }
    if (!m_runs.empty()) {
        std::vector<std::uint32_t> sorted(disowned);
        std::sort(sorted.begin(), sorted.end());
        for (const Run& run : m_runs) {
            if (run.Named != kNoEntry &&
                std::binary_search(sorted.begin(), sorted.end(), run.Named))
                stretches.push_back({run.Named, run.First, run.First + run.Length - 1});
        }
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return a.Entry != b.Entry ? a.Entry < b.Entry : a.First < b.First;
    });

    std::size_t at = 0;
    std::vector<std::uint32_t> order(disowned);
    std::sort(order.begin(), order.end());
    for (const std::uint32_t e : order) {
        const Entry& entry = EntryAt(e);
        const std::string rangeFirst = Decimal(std::uint64_t{entry.Pointer});
        const std::string rangeLast =
            Decimal(std::uint64_t{entry.Pointer} + std::uint64_t{entry.Count} - 1);
        while (at < stretches.size() && stretches[at].Entry < e)
            ++at;
        std::uint64_t lines = 0;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        bool unbroken = true;
        for (; at < stretches.size() && stretches[at].Entry == e; ++at) {
            const Stretch& stretch = stretches[at];
            if (lines == 0)
                first = stretch.First;
            else if (stretch.First != last + 1)
                unbroken = false;
            lines += std::uint64_t{stretch.Last} - stretch.First + 1;
            last = stretch.Last;
        }
        Finding finding{FindingCode::DirectoryPointer, EntryLine(e), 0, {}};
        if (lines == 0) {
            finding.Detail = FindingDetail::NoBackPointer;
            finding.Values = {rangeFirst, rangeLast};
        } else if (unbroken) {
            finding.Detail = FindingDetail::BackPointers;
            finding.Values = {Decimal(std::uint64_t{first}), Decimal(std::uint64_t{last}),
                              Decimal(lines), Decimal(std::uint64_t{entry.Pointer}),
                              Decimal(std::uint64_t{entry.Count})};
        } else {
            finding.Detail = FindingDetail::Scattered;
            finding.Values = {Decimal(lines), Decimal(std::uint64_t{first}),
                              Decimal(std::uint64_t{last}), rangeFirst, rangeLast};
        }
        m_findings.Add(std::move(finding));
    }
}

std::size_t StructureChecks::EntryWhoseRangeHolds(std::int64_t number, std::uint32_t named,
                                                  std::size_t& hint)
{
    // The entries in pointer order: as read, or through the table, made now when needed.
    if (!m_pointersRising && m_pointerIndexed != m_entryCount)
        IndexByPointer(m_entryCount);
    const std::size_t size = m_pointersRising ? m_entryCount : m_byPointer.size();
    const auto indexAt = [this](std::size_t i) { return m_pointersRising ? i : m_byPointer[i]; };
    std::size_t at = LastAtMost(size, hint, number, [&](std::size_t i) {
        return std::int64_t{EntryAt(indexAt(i)).Pointer};
    });
    // Ranges seldom overlap: the nearest few entries pointing at or before the line are asked.
    constexpr std::size_t kLooked = 16;
    for (std::size_t looked = 0; at != kNone && looked < kLooked; ++looked, --at) {
        const std::size_t e = indexAt(at);
        const Entry& entry = EntryAt(e);
        if ((entry.State & kHasRange) == kHasRange && e != named &&
            number <= std::int64_t{entry.Pointer} + std::int64_t{entry.Count} - 1)
            return e;
        if (at == 0)
            break;
    }
    return kNone;
}

std::size_t StructureChecks::CurrentKeptBytes() const
{
    return m_blocks.size() * kBlockEntries * sizeof(Entry) +
           m_blocks.capacity() * sizeof(std::unique_ptr<Entry[]>) +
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

#pragma once

// What the three files of the structure checks share: the card's fields, the state bits of a
// Directory Entry, and the readers of card fields. The line-by-line checks that run for every
// line (DirectoryLine, ParameterLine) are defined here, so that they are inlined into Line().
// Private to structure_checks.cpp, directory_checks.cpp and global_checks.cpp.

#include "engine/base/card_fields.h"
#include "engine/checks/structure_checks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace checks_detail {

using card::IsBlank;
using card::IsDigit;
using card::kColumns;
using card::kDataColumns;
using card::kLetterOffset;
using card::kSequenceOffset;
using card::kSequenceWidth;
constexpr std::uint64_t kCardColumns = card::kColumns;

// Sections in their order in a file.
constexpr int kStart = 0;
constexpr int kGlobal = 1;
constexpr int kDirectory = 2;
constexpr int kParameter = 3;
constexpr int kTerminate = 4;
using card::kSectionLetters;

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
using card::kParameterColumns;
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

// Byte tests eight at a time, on a word loaded from memory (so its lowest byte is the first on a
// little-endian machine).
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// A card field read as an integer: blanks around it allowed, an optional sign, then digits
// only; an empty field is 0. False when the field is not of that form or the value does not
// fit in 32 bits.
bool ReadCardInteger(std::string_view field, std::int32_t& value);

bool ReadEntityTypeText(std::string_view head, char param, bool paramUsable, char record,
                        bool recordUsable, std::int32_t& value);

inline std::uint64_t Load8(const char* data)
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

inline std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// `width` columns from 0-based `offset`, or what the text has of them.
inline std::string_view Columns(std::string_view text, std::size_t offset, std::size_t width)
{
    if (offset >= text.size())
        return {};
    return text.substr(offset, width);
}

inline std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

inline std::string Decimal(std::int64_t value)
{
    return std::to_string(value);
}

inline std::string Shown(std::string_view text)
{
    if (text.size() <= kShownValueBytes)
        return std::string(text);
    return std::string(text.substr(0, kShownValueBytes)) + "...";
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
inline bool ReadBackPointer(std::uint64_t word, const char* data, std::int32_t& value)
{
    std::uint32_t number = 0;
    if (BlanksThenDigits(word, number) >= 0) {
        value = static_cast<std::int32_t>(number);
        return true;
    }
    return ReadCardInteger(std::string_view(data + kBackPointerOffset, kFieldWidth - 1), value);
}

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

// A count field of the Terminate line (8 columns): `letter`, then blanks, then digits.
bool ReadTerminateCount(std::string_view field, char letter, std::uint64_t& value);

// Bit tables of P numbers (a bit per number): set a stretch, count the bits set per 512 numbers,
// count those below or within a stretch, find the first not set.
void SetBits(std::vector<std::uint64_t>& bits, std::uint64_t first, std::uint64_t last);
void CountBits(const std::vector<std::uint64_t>& bits, std::vector<std::uint32_t>& counts);
std::uint64_t BitsBelow(const std::vector<std::uint64_t>& bits,
                        const std::vector<std::uint32_t>& counts, std::uint64_t end);
std::uint64_t BitsIn(const std::vector<std::uint64_t>& bits,
                     const std::vector<std::uint32_t>& counts, std::int64_t first,
                     std::int64_t last);
std::uint64_t FirstUnset(const std::vector<std::uint64_t>& bits, std::uint64_t from);

} // namespace checks_detail

using namespace checks_detail;

// What the lines tell of the repairs as they come, when repairs are planned.
struct StructureChecks::RepairTracker
{
    // The lines of one section (S, G, D, P, T), short records included, in file order.
    struct Section
    {
        std::uint64_t Lines = 0;
        std::uint64_t ShortRecords = 0;
        // The numbers so far are 1, 2, 3, ... in file order; once they are not, a bit per
        // number tells repeated ones.
        bool InOrder = true;
        bool AllRead = true;
        bool Repeated = false;
        std::uint32_t Highest = 0;
        std::uint32_t NextHighest = 0; // the highest below Highest
        std::vector<std::uint64_t> Seen;
        std::vector<std::uint64_t> SeenTwice; // a bit per number that more than one line has
        std::uint64_t FirstOutOfPlace = 0;    // the first line whose number is not its place
        // The two lines before the one told (a line numbered 0 before the first).
        std::int64_t BeforeLast = 0;
        bool BeforeLastRead = true;
        std::int64_t Last = 0;
        bool LastRead = false;
        std::uint64_t LastLine = 0;
        bool HaveLast = false;
        // Lines whose number the copy changes when the section keeps its order: S, G and T
        // lines numbered by their place, a D or P line between lines numbered n - 1 and n + 1.
        struct Renumber
        {
            std::uint64_t Line;
            std::uint32_t Old; // kUnreadNumber when it could not be read
            std::uint32_t New;
        };
        std::vector<Renumber> Renumbered;
    };
    std::array<Section, 5> Sections;

    bool OutOfSectionOrder = false; // a line's section before the section of the line before
    int PreviousSection = 0;
    bool SawTerminate = false;
    bool LongLine = false; // a line with a section letter beyond column 80
    bool Tabs = false;     // a TAB in columns 1-72 of a G or P line
    char NumberPad = '0';  // how the file pads its sequence numbers ('0' or ' ')
    bool NumberPadSeen = false;
    char FieldPad = ' '; // how the Directory Entries pad their fields
    bool FieldPadSeen = false;
    char BackPad = ' '; // how the P lines pad their back pointers
    bool BackPadSeen = false;

    // The entry being read: its first line and the text of its type field.
    std::uint64_t EntryFirstLine = 0;
    std::string EntryTypeField;
    // Entries whose second D line is not the line after the first: the entry and that line.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> SecondLines;
    // Entries whose pointer or line count could not be read, with the field as written.
    struct UnreadField
    {
        std::uint32_t Entry;
        bool Count; // the line count (else the pointer)
        std::string Text;
    };
    std::vector<UnreadField> UnreadFields;
    // Entries whose two D lines give different entity types: the second line, its type field.
    struct DirectoryTypes
    {
        std::uint32_t Entry;
        std::uint64_t SecondLine;
        std::string FirstField;
        std::string SecondField;
        bool SecondRead;
        std::int32_t SecondType;
        std::int32_t FirstType; // the entry's type (its first line's), kUnreadType if unread
    };
    std::vector<DirectoryTypes> TypeDiffers;
    // Entries whose first P line gives another entity type than their first D line: that P
    // line, the type read there, and where its digits stand and how many blanks follow the data.
    struct ParameterType
    {
        std::uint32_t Entry;
        std::uint64_t Line;
        bool Read;
        std::int32_t Type;
        std::uint8_t DigitsAt;
        std::uint8_t Digits;
        std::uint8_t Room;
        bool Plain;             // the type field is blanks and digits only
        std::int32_t EntryType; // the entry's type (its first D line's)
    };
    std::vector<ParameterType> ParameterTypes;
    // The P numbers of short records (the checks do not see them as P lines).
    std::vector<std::uint32_t> ShortParameterLines;
    // Entries with a range fault found by the range tests (a missing P line, or P lines pointing
    // back that are not the range).
    std::vector<std::uint32_t> RangeFaults;
    // Where the first broken Hollerith string of the Global text is, when there is one.
    bool HollerithFault = false;
    std::size_t HollerithCountAt = 0;  // place of its first digit in the Global text
    std::size_t HollerithCountEnd = 0; // place of its H
    std::size_t HollerithParameter = 0;

    // Patches planned; past this many the repairs are given up (memory stays bounded).
    static constexpr std::size_t kMostPatches = 250'000;
    std::size_t Patches = 0;
    bool TooMany = false;
};

// A sequence number that could not be read, for the reports.
constexpr std::uint32_t kUnreadNumber = std::numeric_limits<std::uint32_t>::max();

inline bool StructureChecks::HasRange(const Entry& entry)
{
    return (entry.State & kHasRange) == kHasRange;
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

// The usual sound status numbers, seen without reading them: each two-column field a blank or
// zero, then a blank or a digit up to the field's highest value ("00010000", "       0").
// Anything else is read field by field.
inline bool UsualStatusNumber(const char* status)
{
    constexpr char kMost[kFieldWidth] = {'0', '1', '0', '3', '0', '6', '0', '2'};
    bool usual = true;
    for (std::size_t i = 0; i < kFieldWidth; ++i) {
        const char c = status[i];
        usual &= (c == ' ') | ((c >= '0') & (c <= kMost[i]));
    }
    return usual;
}

void StructureChecks::DirectoryLine(const LineFacts& line, bool numberRead, std::uint32_t number)
{
    // The line has at least 73 columns: every field is whole.
    const char* const data = line.Head.data();
    if (OpensEntry(numberRead, number)) {
        m_entryOpen = false;
        m_entryTypeField = Load8(data + kTypeOffset);
        if (!UsualStatusNumber(data + kStatusOffset)) [[unlikely]]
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

    // The entry's second line: the line numbered one after the entry's first. A second line
    // whose first line was lost is paired with none, so that the entries after it pair as
    // written.
    if (!m_entryOpen && m_entryCount < kMaxEntries) [[unlikely]]
        return;
    if (m_entryOpen && numberRead) {
        const Entry& open = EntryAt(m_entryCount - 1);
        if ((open.State & kNumberRead) && number != open.Number + 1) [[unlikely]] {
            m_entryOpen = false;
            return;
        }
    }
    // Its type field is mostly the same text as the first line's.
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

} // namespace engine

// The agreement of Directory Entries and Parameter Data lines: the entries as they are read, the
// P lines taken up by the entry they point back to, and at the end the range tests.

#include "engine/checks/structure_checks_internal.h"

namespace engine {

namespace checks_detail {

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

// Where the processor may lack the instruction that counts the bits of a word, the counting
// functions are built twice, and the one for this processor is chosen when the program starts;
// without it every count is a call into the compiler's library. Not under the sanitizers: the
// choice is made before their runtime is ready, and the thread sanitizer's build then fails at
// its first step.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&       \
    !defined(__POPCNT__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define BREVANTIX_COUNTS_BITS [[gnu::target_clones("popcnt", "default")]]
#else
#define BREVANTIX_COUNTS_BITS
#endif

// For a bit table, the bits set before each stretch of 8 words (512 numbers), and in all at the
// end.
BREVANTIX_COUNTS_BITS void CountBits(const std::vector<std::uint64_t>& bits,
                                     std::vector<std::uint32_t>& counts)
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
BREVANTIX_COUNTS_BITS std::uint64_t BitsBelow(const std::vector<std::uint64_t>& bits,
                                              const std::vector<std::uint32_t>& counts,
                                              std::uint64_t end)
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

} // namespace checks_detail

namespace {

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

} // namespace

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
        if (m_blocks.size() < kHeapBlocks) {
            m_heapBlocks.emplace_back(new Entry[kBlockEntries]);
            m_blocks.push_back(m_heapBlocks.back().get());
        } else {
            const std::size_t inGroup = (m_blocks.size() - kHeapBlocks) % kGroupBlocks;
            if (inGroup == 0)
                m_blockGroups.push_back(NewPieceBuffer(kGroupBlocks * kBlockBytes));
            m_blocks.push_back(
                reinterpret_cast<Entry*>(m_blockGroups.back().get() + inGroup * kBlockBytes));
        }
        NoteKept();
    }
    while (m_lineEpochs.size() < (line >> 32))
        m_lineEpochs.push_back(static_cast<std::uint32_t>(m_entryCount));
}

void StructureChecks::Remember(FieldMemo& memo, const char* field)
{
    memo.Word = Load8(field);
    memo.Read = ReadField8(field, memo.Value);
}

void StructureChecks::PointerFinding(const LineFacts& line)
{
    if (m_repair)
        m_repair->UnreadFields.push_back(
            {static_cast<std::uint32_t>(m_entryCount), false,
             std::string(TrimBlanks(line.Head.substr(kPointerOffset, kFieldWidth)))});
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
    if (second != first && m_repair && m_entryOpen) {
        std::int32_t type = 0;
        const bool read = ReadField8(line.Head.data() + kTypeOffset, type);
        m_repair->TypeDiffers.push_back({static_cast<std::uint32_t>(m_entryCount - 1), line.Number,
                                         std::string(firstField, kFieldWidth),
                                         std::string(line.Head.substr(kTypeOffset, kFieldWidth)),
                                         read, type, EntryAt(m_entryCount - 1).Type});
    }
    if (second != first && Wanted(FindingCode::DirectoryType, line.Number)) {
        m_findings.Add({FindingCode::DirectoryType,
                        line.Number,
                        kTypeOffset + 1,
                        {std::string(second), std::string(first)}});
    }
}

void StructureChecks::CountFinding(const LineFacts& line)
{
    if (m_repair)
        m_repair->UnreadFields.push_back(
            {static_cast<std::uint32_t>(m_entryCount - 1), true,
             std::string(TrimBlanks(line.Head.substr(kLineCountOffset, kFieldWidth)))});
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
    if (m_repair) {
        // Where the type's digits stand, whether the field is blanks and digits only, and the
        // blanks after the data in columns 1-64 (the room a longer number may take).
        const std::string_view head = line.Head;
        const std::size_t columns = std::min(head.size(), kParameterColumns);
        std::size_t at = 0;
        while (at < columns && IsBlank(head[at]))
            ++at;
        std::size_t end = at;
        while (end < columns && IsDigit(head[end]))
            ++end;
        std::size_t after = end;
        while (after < columns && IsBlank(head[after]))
            ++after;
        const bool plain = end > at && after < columns &&
                           ((m_paramDelimiterUsable && head[after] == m_paramDelimiter) ||
                            (m_recordDelimiterUsable && head[after] == m_recordDelimiter));
        std::size_t dataEnd = columns;
        while (dataEnd > end && IsBlank(head[dataEnd - 1]))
            --dataEnd;
        m_repair->ParameterTypes.push_back(
            {static_cast<std::uint32_t>(IndexOf(entry)), line.Number, typeRead, type,
             static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(end - at),
             static_cast<std::uint8_t>(kParameterColumns - dataEnd), plain, entry.Type});
    }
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
        const Entry* const block = m_blocks[b];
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

void StructureChecks::CheckDirectoryAndParameters(bool readToEnd)
{
    if (m_entryCount == 0 && m_runs.empty())
        return;
    OrderForTheEnd();
    CompareTypesOfLateEntries();
    if (!m_runs.empty()) {
        NameEntriesOfRuns();
        ConfirmRanges();
        ReportBackPointers();
    }
    // When every range was taken up whole by its entry, and no line pointed elsewhere, the
    // range tests find nothing.
    if (readToEnd && !(m_runs.empty() && m_rangesTakenUp == m_ranges))
        TestRanges();
}

void StructureChecks::OrderForTheEnd()
{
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
}

bool StructureChecks::IsFirstWithNumber(const Entry& entry) const
{
    return m_numbersRising || (entry.State & kFirstWithNumber);
}

const StructureChecks::Run* StructureChecks::RunHolding(std::int64_t number,
                                                        std::size_t& hint) const
{
    const std::size_t r = LastAtMost(m_runs.size(), hint, number, [this](std::size_t i) {
        return std::int64_t{m_runs[i].First};
    });
    if (r == kNone || number - m_runs[r].First >= m_runs[r].Length)
        return nullptr;
    return &m_runs[r];
}

void StructureChecks::CompareTypesOfLateEntries()
{
    // parameter-type of the entries read after the P line they point to: where that line
    // starts a run (whose first line's type is kept).
    std::size_t runHint = 0;
    for (std::size_t e = 0; m_typesPending > 0 && e < m_entryCount; ++e) {
        const Entry& entry = EntryAt(e);
        if ((entry.State & (kPointerValid | kTypeCompared)) != kPointerValid ||
            entry.Type == kUnreadType)
            continue;
        const Run* run = RunHolding(entry.Pointer, runHint);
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
}

void StructureChecks::NameEntriesOfRuns()
{
    // Per run: the entry it names. Per entry named: the lines of runs that point back into its
    // range, and whether runs hold the lines at its ends or just beside it.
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
        if (!HasRange(entry))
            continue;
        const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
        const auto holds = [&](std::int64_t number) {
            return number >= run.First && number <= runLast;
        };
        const std::int64_t first = RangeFirst(entry);
        const std::int64_t last = RangeLast(entry);
        const std::int64_t inFirst = std::max<std::int64_t>(run.First, first);
        const std::int64_t inLast = std::min(runLast, last);
        if (inFirst <= inLast)
            entry.Tally += static_cast<std::uint32_t>(inLast - inFirst + 1);
        entry.Tally |= (holds(first) ? kRunAtFirst : 0) | (holds(last) ? kRunAtLast : 0) |
                       (holds(first - 1) || holds(last + 1) ? kRunBeside : 0);
    }
}

void StructureChecks::ConfirmRanges()
{
    // A range is confirmed when the P lines at both its ends point back to its entry and those
    // just before and after it do not: the lines it took up point back to it, a line taken up
    // by another entry points back to that one, and the runs told the rest. Only the entries
    // that runs name need to know.
    for (const Run& run : m_runs) {
        if (run.Named == kNoEntry)
            continue;
        Entry& entry = EntryAt(run.Named);
        const std::uint32_t taken = entry.State & kTakenUp;
        if (HasRange(entry) && (taken >= 1 || (entry.Tally & kRunAtFirst)) &&
            (taken >= entry.Count || (entry.Tally & kRunAtLast)) && !(entry.Tally & kRunBeside))
            entry.State |= kConfirmed;
    }

    // An entry not confirmed that a line outside its range points back to.
    for (const Run& run : m_runs) {
        if (run.Named == kNoEntry)
            continue;
        Entry& entry = EntryAt(run.Named);
        if (!HasRange(entry) || (entry.State & kConfirmed))
            continue;
        const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
        if (run.First < RangeFirst(entry) || runLast > RangeLast(entry))
            entry.State |= kStrayBack;
    }
}

bool StructureChecks::LineIsBlamed(const Run& run, std::int64_t number) const
{
    if (run.Back == kUnreadBack || run.Named == kNoEntry)
        return true;
    const Entry& entry = EntryAt(run.Named);
    return (entry.State & kConfirmed) && (number < RangeFirst(entry) || number > RangeLast(entry));
}

std::uint64_t StructureChecks::BlamedLinesOf(const Run& run, std::int64_t first,
                                             std::int64_t last) const
{
    if (last < first)
        return 0;
    const auto all = static_cast<std::uint64_t>(last - first + 1);
    if (run.Back == kUnreadBack || run.Named == kNoEntry)
        return all;
    const Entry& entry = EntryAt(run.Named);
    if (!(entry.State & kConfirmed))
        return 0;
    const std::int64_t inFirst = std::max(first, RangeFirst(entry));
    const std::int64_t inLast = std::min(last, RangeLast(entry));
    return inLast < inFirst ? all : all - static_cast<std::uint64_t>(inLast - inFirst + 1);
}

void StructureChecks::ReportBackPointers()
{
    // parameter-back-pointer: one finding per line, saying which entry's range holds the line
    // when one does. The P lines taken up by an entry point back into its range: only runs can
    // disagree.
    std::size_t holderHint = 0;
    for (const Run& run : m_runs) {
        const std::int64_t runLast = std::int64_t{run.First} + run.Length - 1;
        if (BlamedLinesOf(run, run.First, runLast) == 0)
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
            values = {Decimal(std::int64_t{run.Back}), Decimal(RangeFirst(entry)),
                      Decimal(RangeLast(entry))};
        }
        for (std::int64_t number = run.First; number <= runLast; ++number) {
            if (!LineIsBlamed(run, number))
                continue;
            const std::uint64_t line =
                run.FirstLine + static_cast<std::uint64_t>(number - run.First);
            if (!m_findings.Keeps(FindingCode::ParameterBackPointer, line)) {
                // The later lines of the run would not be kept either: count them at once.
                m_findings.CountOnly(FindingCode::ParameterBackPointer,
                                     BlamedLinesOf(run, number, runLast));
                break;
            }
            Finding finding{FindingCode::ParameterBackPointer, line,
                            static_cast<std::uint32_t>(kBackPointerOffset + 1), values, detail};
            const std::size_t holder = EntryWhoseRangeHolds(number, run.Named, holderHint);
            if (holder != kNone) {
                const Entry& entry = EntryAt(holder);
                finding.Values.push_back((entry.State & kNumberRead)
                                             ? Decimal(std::uint64_t{entry.Number})
                                             : std::string("?"));
                finding.Values.push_back(Decimal(RangeFirst(entry)));
                finding.Values.push_back(Decimal(RangeLast(entry)));
                finding.Detail = detail == FindingDetail::NoEntry ? FindingDetail::NoEntryInRange
                                 : detail == FindingDetail::OutsideRange
                                     ? FindingDetail::OutsideRangeInRange
                                     : FindingDetail::UnreadableInRange;
            }
            m_findings.Add(std::move(finding));
        }
    }
}

void StructureChecks::MakeRangeTables()
{
    // A bit per P number: the numbers seen, and those with a back-pointer finding.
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
        if (run.First < RangeFirst(entry))
            SetBits(m_blamed, run.First,
                    static_cast<std::uint64_t>(std::min(runLast, RangeFirst(entry) - 1)));
        if (runLast > RangeLast(entry))
            SetBits(
                m_blamed,
                static_cast<std::uint64_t>(std::max<std::int64_t>(run.First, RangeLast(entry) + 1)),
                static_cast<std::uint64_t>(runLast));
    }
    CountBits(m_seen, m_seenRank);
    CountBits(m_blamed, m_blamedRank);
    NoteKept();
}

void StructureChecks::TestRanges()
{
    // directory-pointer, the range tests. An entry that took up every line of its range has
    // them all, pointing back to it; the others are looked up in the bit tables.
    bool tablesMade = false;
    // The entries whose P lines pointing back are not their range; their findings say which
    // lines do point back, once those are gathered from the runs.
    std::vector<std::uint32_t> disowned;
    for (std::size_t e = 0; e < m_entryCount; ++e) {
        const Entry& entry = EntryAt(e);
        if (!HasRange(entry))
            continue;
        const std::uint32_t taken = entry.State & kTakenUp;
        const bool first = IsFirstWithNumber(entry);
        const std::int64_t rangeStart = RangeFirst(entry);
        const std::int64_t rangeEnd = RangeLast(entry);
        if (first && taken == entry.Count) [[likely]] {
            if ((entry.State & kStrayBack) && m_repair)
                m_repair->RangeFaults.push_back(static_cast<std::uint32_t>(e));
            if ((entry.State & kStrayBack) && Wanted(FindingCode::DirectoryPointer, EntryLine(e)))
                disowned.push_back(static_cast<std::uint32_t>(e));
            continue;
        }
        if (!tablesMade) {
            MakeRangeTables();
            tablesMade = true;
        }
        const auto size = static_cast<std::uint64_t>(rangeEnd - rangeStart + 1);
        if (BitsIn(m_seen, m_seenRank, rangeStart, rangeEnd) < size) {
            if (m_repair)
                m_repair->RangeFaults.push_back(static_cast<std::uint32_t>(e));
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
        const bool disagree = pointingBack + blamed != size || (entry.State & kStrayBack);
        if (disagree && m_repair)
            m_repair->RangeFaults.push_back(static_cast<std::uint32_t>(e));
        if (disagree && Wanted(FindingCode::DirectoryPointer, EntryLine(e)))
            disowned.push_back(static_cast<std::uint32_t>(e));
    }
    if (!disowned.empty())
        ReportDisowned(disowned);
}

std::vector<StructureChecks::BackPointerSpan>
StructureChecks::BackPointerSpans(const std::vector<std::uint32_t>& entries) const
{
    struct Stretch
    {
        std::uint32_t Entry;
        std::uint32_t First;
        std::uint32_t Last;
    };
    std::vector<Stretch> stretches;
    for (const std::uint32_t e : entries) {
        const Entry& entry = EntryAt(e);
        if (const std::uint32_t taken = entry.State & kTakenUp; taken != 0)
            stretches.push_back({e, entry.Pointer, entry.Pointer + taken - 1});
    }
    for (const Run& run : m_runs) {
        if (run.Named != kNoEntry && std::binary_search(entries.begin(), entries.end(), run.Named))
            stretches.push_back({run.Named, run.First, run.First + run.Length - 1});
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return a.Entry != b.Entry ? a.Entry < b.Entry : a.First < b.First;
    });

    std::vector<BackPointerSpan> spans;
    spans.reserve(entries.size());
    std::size_t at = 0;
    for (const std::uint32_t e : entries) {
        while (at < stretches.size() && stretches[at].Entry < e)
            ++at;
        BackPointerSpan span{e};
        for (; at < stretches.size() && stretches[at].Entry == e; ++at) {
            const Stretch& stretch = stretches[at];
            if (span.Lines == 0)
                span.First = stretch.First;
            else if (stretch.First != span.Last + 1)
                span.Unbroken = false;
            span.Lines += std::uint64_t{stretch.Last} - stretch.First + 1;
            span.Last = stretch.Last;
        }
        spans.push_back(span);
    }
    return spans;
}

void StructureChecks::ReportDisowned(const std::vector<std::uint32_t>& disowned)
{
    std::vector<std::uint32_t> order(disowned);
    std::sort(order.begin(), order.end());
    for (const BackPointerSpan& span : BackPointerSpans(order)) {
        const std::uint32_t e = span.Entry;
        const Entry& entry = EntryAt(e);
        const std::string rangeFirst = Decimal(std::uint64_t{entry.Pointer});
        const std::string rangeLast =
            Decimal(std::uint64_t{entry.Pointer} + std::uint64_t{entry.Count} - 1);
        const std::uint64_t lines = span.Lines;
        const std::uint32_t first = span.First;
        const std::uint32_t last = span.Last;
        const bool unbroken = span.Unbroken;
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

} // namespace engine

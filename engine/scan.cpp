#include "engine/scan.h"

#include "engine/card.h"
#include "engine/findings.h"
#include "engine/global_section.h"
#include "engine/input_lock.h"
#include "engine/numbers.h"
#include "engine/repair.h"
#include "engine/structure_checks.h"
#include "engine/temporary_files.h"
#include "engine/text.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

namespace {

// Card columns: 72 of data, the section letter in 73, the sequence number from 74 on.
using card::kDataColumns;
using card::kLetterOffset;
using card::kSequenceOffset;
constexpr std::size_t kCardColumns = card::kColumns;

// Entity types whose reals the decimal-comma mending joins, and how many delimiters it passes
// over first: the type number and the integers at the head of a rational B-spline curve (K, M,
// PROP1 to PROP4) and surface (K1, K2, M1, M2, PROP1 to PROP5).
constexpr std::int32_t kSplineCurve = 126;
constexpr std::int32_t kSplineSurface = 128;
constexpr std::int32_t kColorDefinition = 314;
constexpr std::int16_t kSplineCurveSkip = 6;
constexpr std::int16_t kSplineSurfaceSkip = 9;

constexpr std::uint64_t kProgressEvery = 8u << 20;

// The first `byte` in [data, end), or `end`. Cards are short: a plain 16-byte comparison loop,
// inlined, beats a call to memchr and its set-up for every line.
inline const char* FindByte(const char* data, const char* end, char byte)
{
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(byte);
    const char* const far = end - data > 256 ? data + 256 : end;
    while (far - data >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
        if (mask != 0)
            return data + __builtin_ctz(static_cast<unsigned>(mask));
        data += 16;
    }
    if (far != end) {
        // A long stretch without the byte (a file without CR, say): the C library's search.
        const void* at = std::memchr(data, byte, static_cast<std::size_t>(end - data));
        return at ? static_cast<const char*>(at) : end;
    }
#endif
    while (data < end && *data != byte)
        ++data;
    return data;
}

// The first byte in [data, end) that is below 32, 127 or above 127 (a line end, a control
// character, a byte outside ASCII), looking at 256 bytes at most: the end of that stretch when
// there is none. Cards hold none but their line end, so one search finds the end of the line
// and shows that nothing in it needs a closer look.
inline const char* FindSpecial(const char* data, const char* end)
{
    const char* const far = end - data > 256 ? data + 256 : end;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8(127);
    while (far - data >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        // As signed bytes, those above 127 are negative: below 32 takes them in too.
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del)));
        if (mask != 0)
            return data + __builtin_ctz(static_cast<unsigned>(mask));
        data += 16;
    }
#endif
    for (; data < far; ++data) {
        const auto byte = static_cast<unsigned char>(*data);
        if (byte < 32 || byte >= 127)
            return data;
    }
    return far;
}

// The sequence number of columns 74 to 80 when they hold blanks, then one to seven digits: the
// forms writers use ("0000012", "     12"). -1 for anything else.
inline std::int32_t SevenColumnNumber(const char* text)
{
    int i = 0;
    while (i < 7 && text[i] == ' ')
        ++i;
    if (i == 7)
        return -1;
    std::int32_t value = 0;
    for (; i < 7; ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<std::int32_t>(digit);
    }
    return value;
}

// The 1-based column of the first byte of `line` that is a control character (below 32, or
// 127) or, in columns 1 to 72, above 127; 0 when there is none. `firstColumn` is the column of
// the line's first byte, for pieces of a line taken one after another.
inline std::uint64_t FirstControlColumn(std::string_view line, std::uint64_t firstColumn = 1)
{
    const char* const begin = line.data();
    const char* data = begin;
    const char* const end = begin + line.size();
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8(127);
    const __m128i zero = _mm_setzero_si128();
    while (end - data >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        // As signed bytes, those above 127 are negative: below 32 takes them in too.
        const __m128i low = _mm_cmplt_epi8(block, space);
        const __m128i high = _mm_cmplt_epi8(block, zero);
        const int suspect = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(block, del)));
        if (suspect != 0) {
            // Bytes above 127 count only in the data columns.
            const int highMask = _mm_movemask_epi8(high);
            for (int mask = suspect; mask != 0; mask &= mask - 1) {
                const int bit = __builtin_ctz(static_cast<unsigned>(mask));
                const std::uint64_t column =
                    firstColumn + static_cast<std::uint64_t>(data - begin) +
                    static_cast<std::uint64_t>(bit);
                if (!(highMask & (1 << bit)) || column <= kDataColumns)
                    return column;
            }
        }
        data += 16;
    }
#endif
    for (; data < end; ++data) {
        const auto byte = static_cast<unsigned char>(*data);
        const std::uint64_t column = firstColumn + static_cast<std::uint64_t>(data - begin);
        if (byte < 32 || byte == 127 || (byte > 127 && column <= kDataColumns))
            return column;
    }
    return 0;
}

// Where `part` first stands in `text` (npos when nowhere).
std::size_t Find(std::string_view text, std::string_view part)
{
    if (part.size() != 1)
        return text.find(part);
    const char* end = text.data() + text.size();
    const char* at = FindByte(text.data(), end, part[0]);
    return at == end ? std::string_view::npos : static_cast<std::size_t>(at - text.data());
}

bool Contains(std::string_view text, std::string_view part)
{
    return Find(text, part) != std::string_view::npos;
}

// The entity type number at the head of an entity's first field, made a 16-bit integer; empty
// when out of range. Most fields are plain digits ("110"), read here directly; anything else
// goes through the full number reader and rounding.
std::optional<std::int16_t> EntityTypeOf(std::string_view field)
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

// The input, read one piece ahead: while the scan works on one piece, a helper thread reads the
// next into the other buffer. Started only once a file proves larger than one piece.
class ReadAhead
{
  public:
    static constexpr std::size_t kChunk = kScanPieceSize;

    // The second buffer is made only for a file larger than one piece: a small file costs one.
    explicit ReadAhead(DiskReader& file) : m_file(file)
    {
        m_buffers[0] = std::make_unique_for_overwrite<char[]>(kChunk);
    }

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    ~ReadAhead()
    {
        if (!m_thread.joinable())
            return;
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return !m_requested; });
            m_stop = true;
            m_work.notify_one();
        }
        m_thread.join();
    }

    // The next piece of the file, valid until the next call: its size, 0 at the end, -1 on a
    // failure (with `error`).
    std::ptrdiff_t Next(const char*& data, SystemError& error)
    {
        if (!m_thread.joinable()) {
            const std::ptrdiff_t n = m_file.Read(m_buffers[0].get(), kChunk, error);
            data = m_buffers[0].get();
            if (n == static_cast<std::ptrdiff_t>(kChunk)) {
                // A large file: from now on the next piece is read while this one is scanned.
                m_current = 0;
                m_buffers[1] = std::make_unique_for_overwrite<char[]>(kChunk);
                Request(1);
                m_thread = std::thread([this] { ReadLoop(); });
            }
            return n;
        }
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_requested; });
        const std::ptrdiff_t n = m_result;
        if (n < 0) {
            error = m_error;
            return n;
        }
        m_current = m_target;
        data = m_buffers[m_current].get();
        if (n > 0)
            Request(m_current ^ 1);
        return n;
    }

  private:
    // Asks for the next piece into buffer `index`; the lock is held or the thread not started.
    void Request(std::size_t index)
    {
        m_target = index;
        m_requested = true;
        m_work.notify_one();
    }

    void ReadLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_requested || m_stop; });
            if (m_stop)
                return;
            char* buffer = m_buffers[m_target].get();
            lock.unlock();
            SystemError error;
            const std::ptrdiff_t n = m_file.Read(buffer, kChunk, error);
            lock.lock();
            m_result = n;
            m_error = error;
            m_requested = false;
            m_done.notify_one();
        }
    }

    DiskReader& m_file;
    std::unique_ptr<char[]> m_buffers[2];
    std::size_t m_current = 0;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    bool m_requested = false;
    bool m_stop = false;
    std::size_t m_target = 0;
    std::ptrdiff_t m_result = 0;
    SystemError m_error;
};

// The mended copy's output: lines gather in a buffer, and a full buffer is written by a helper
// thread while the scan fills the other one, so that the kernel's copying of the data overlaps
// the reading of the next lines. Small files never start the thread. A failed write is reported
// at the next hand-over or at the end; nothing is written after it.
class CopyWriter
{
  public:
    static constexpr std::size_t kChunk = kScanPieceSize;
    // Room for one line beyond a full chunk: 72 + 1 + 11 + 2 bytes.
    static constexpr std::size_t kLineRoom = 128;

    explicit CopyWriter(DiskWriter& file) : m_file(file)
    {
        m_buffers[0] = std::make_unique_for_overwrite<char[]>(kChunk + kLineRoom);
    }

    CopyWriter(const CopyWriter&) = delete;
    CopyWriter& operator=(const CopyWriter&) = delete;

    ~CopyWriter()
    {
        SystemError ignored;
        Finish(ignored);
    }

    char* Tail() { return m_buffers[m_current].get() + m_size; }
    void Advance(char* tail)
    {
        m_size = static_cast<std::size_t>(tail - m_buffers[m_current].get());
    }
    bool Full() const { return m_size >= kChunk; }

    // Hands the filled buffer to the writing thread and goes on with the other one. False (with
    // `error`) when a write has failed.
    bool HandOver(SystemError& error)
    {
        if (!m_thread.joinable()) {
            m_buffers[1] = std::make_unique_for_overwrite<char[]>(kChunk + kLineRoom);
            m_thread = std::thread([this] { WriteLoop(); });
        }
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_pending; });
        if (m_error) {
            error = m_error;
            m_reported = true;
            m_size = 0;
            return false;
        }
        m_pending = true;
        m_pendingIndex = m_current;
        m_pendingSize = m_size;
        m_work.notify_one();
        m_current ^= 1;
        m_size = 0;
        return true;
    }

    // Writes what is left and waits for the thread. False (with `error`) when a write failed.
    bool Finish(SystemError& error)
    {
        if (m_thread.joinable()) {
            {
                std::unique_lock lock(m_mutex);
                m_idle.wait(lock, [this] { return !m_pending; });
                m_stop = true;
                m_work.notify_one();
            }
            m_thread.join();
        }
        if (m_error) {
            // Nothing is written after a failed write; a failure already reported is not
            // reported twice.
            m_size = 0;
            error = m_error;
            return m_reported;
        }
        const std::size_t size = m_size;
        m_size = 0;
        if (size > 0 && !m_file.Write(m_buffers[m_current].get(), size, m_error)) {
            error = m_error;
            return false;
        }
        return true;
    }

  private:
    void WriteLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_pending || m_stop; });
            if (!m_pending)
                return;
            const char* data = m_buffers[m_pendingIndex].get();
            const std::size_t size = m_pendingSize;
            lock.unlock();
            SystemError error;
            const bool written = m_file.Write(data, size, error);
            lock.lock();
            if (!written && !m_error)
                m_error = error;
            m_pending = false;
            m_idle.notify_one();
        }
    }

    DiskWriter& m_file;
    std::unique_ptr<char[]> m_buffers[2];
    std::size_t m_current = 0;
    std::size_t m_size = 0;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    bool m_pending = false;
    bool m_stop = false;
    std::size_t m_pendingIndex = 0;
    std::size_t m_pendingSize = 0;
    SystemError m_error; // the first failed write
    bool m_reported = false;
};

// Splits the bytes of the file into lines and does the per-line work; one object per scan.
// A line that lies whole inside one piece of the file is taken where it stands; only a line
// that crosses pieces is assembled, keeping its first 73 bytes and reading the number after them
// as it streams by, so that memory stays bounded whatever a line's length.
class Scanner
{
  public:
    Scanner(AnalysisState& state, AnalysisResult& result, CopyWriter* copy,
            FindingList& findings)
        : m_state(state), m_result(result), m_copy(copy), m_findings(findings)
    {}

    // Lines end at LF from now on (a file without CR), or at CR and CR LF (the default).
    void EndLinesAtLineFeed(bool atLineFeed) { m_lineEnd = atLineFeed ? '\n' : '\r'; }

    // Takes the next bytes of the file. Returns false once a line has failed.
    bool Feed(const char* data, std::size_t size)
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
                const char* special = FindSpecial(data, end);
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
    void FinishChecks(bool readToEnd) { m_checks.Finish(readToEnd); }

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
        m_checks.Line(LineFacts{m_lineNumber, head, length, control, sequence});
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
            m_findings.Add(Finding{FindingCode::LineTooLong, m_lineNumber, 81,
                                   {std::to_string(length)}});
        else
            m_findings.CountOnly(FindingCode::LineTooLong);
    }

    // `plain`: no byte of the line is a control character or beyond ASCII.
    bool WholeLine(std::string_view line, bool plain)
    {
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
        if (sequence < 0) {
            NumberReader number;
            if (line.size() > kSequenceOffset)
                number.Feed(line.substr(kSequenceOffset));
            const auto rounded = RoundHalfEven(number.Value(), IntWidth::Bits32);
            if (!rounded)
                return Stop(ScanStatus::SequenceNumberOutOfRange);
            sequence = *rounded;
        }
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
                const std::int32_t tooMany = m_state.ErrorTally[7].Found;
                std::size_t surplus = 0;
                auto info = ParseGlobalSection(m_gText, m_state, &failure, &surplus);
                if (m_state.ErrorTally[7].Found != tooMany)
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
                const std::size_t length = data.size() - kTail;
                std::memcpy(padded, data.data(), length);
                std::memset(padded + length, ' ', kDataColumns - length);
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
                // The card as read; a number padded with blanks gets its zeros.
                std::memcpy(out, card, kCardColumns);
                for (char* digit = out + kSequenceOffset; *digit == ' '; ++digit)
                    *digit = '0';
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
            const auto start = std::upper_bound(
                m_gLineStarts.begin(), m_gLineStarts.end(), surplus,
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
    std::uint64_t m_endedLines = 0;  // lines ended by a line end (not the last one without)
    bool m_loneLineFeed = false;     // an LF not after a CR stands inside a line
    std::uint64_t m_controlColumn = 0; // of the line being read, 0 when none
    std::uint64_t m_lineNumber = 0;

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

std::optional<CardLine> SplitCardLine(std::string_view line)
{
    CardLine card;
    card.DataPart = line.substr(0, kDataColumns);
    if (line.size() > kLetterOffset)
        card.Letter = line.substr(kLetterOffset, 1);
    const auto sequence =
        RoundHalfEven(line.size() > kSequenceOffset ? LeadingNumber(line.substr(kSequenceOffset)) : 0.0,
                      IntWidth::Bits32);
    if (!sequence)
        return std::nullopt;
    card.SequenceNumber = *sequence;
    return card;
}

bool ScanWentAhead(const ScanOutcome& outcome)
{
    return outcome.Result.has_value() && !outcome.CopyPath.empty();
}

std::string MendedCopyPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + "_Modi.igs";
}

std::string BackupPath(std::string_view path)
{
    return std::string(CopyStemOfPath(path)) + ".back";
}

namespace {

// The lines of the repaired file go to a mending scan of their own, as a file's bytes go: line
// after line with CR LF. Its record, tally and findings describe the repaired lines and are not
// kept; its copy is the repaired copy.
class Mender
{
  public:
    Mender(DiskWriter& out, const std::string& paramDelimiter, const std::string& recordDelimiter)
        : m_writer(out), m_scanner(m_state, m_result, &m_writer, m_findings)
    {
        m_state.ParamDelimiter = paramDelimiter;
        m_state.RecordDelimiter = recordDelimiter;
        m_scanner.EndLinesAtLineFeed(false);
    }

    bool Line(std::string_view line)
    {
        return m_scanner.Feed(line.data(), line.size()) && m_scanner.Feed("\r\n", 2);
    }
    bool Bytes(const char* data, std::size_t size) { return m_scanner.Feed(data, size); }

    // Ends the mending and writes what is left of the copy.
    bool Finish(SystemError& error)
    {
        if (!m_scanner.Finish())
            return false; // the scan of the repaired lines stopped: nothing is repaired
        return m_writer.Finish(error);
    }

  private:
    AnalysisState m_state;
    AnalysisResult m_result;
    FindingList m_findings{1};
    CopyWriter m_writer;
    Scanner m_scanner;
};

// Where each card of the repaired file goes when lines change places: the sections one after
// another in the order S, G, D, P, T, each in file order or, when sorted, in the order of the
// sequence numbers (1 to n, as the plan confirmed). Every card is 80 columns and CR LF.
class CardPlacer
{
  public:
    static constexpr std::uint64_t kCardBytes = kCardColumns + 2;

    CardPlacer(const RepairPlan& plan, DiskWriter& out) : m_plan(plan), m_out(out)
    {
        std::uint64_t base = 0;
        for (std::size_t s = 0; s < 5; ++s) {
            m_base[s] = base;
            base += plan.Lines[s] * kCardBytes;
        }
    }

    bool Line(std::string_view line, SystemError& error)
    {
        const std::size_t section =
            line.size() > kLetterOffset ? std::string_view("SGDPT").find(line[kLetterOffset])
                                        : std::string_view::npos;
        if (section == std::string_view::npos)
            return true; // left out of the copy, as by any scan
        char card[kCardBytes];
        std::memset(card, ' ', kCardColumns);
        std::memcpy(card, line.data(), std::min(line.size(), kCardColumns));
        card[kCardColumns] = '\r';
        card[kCardColumns + 1] = '\n';
        std::uint64_t place = ++m_placed[section];
        if (m_plan.Sorted[section]) {
            const std::int32_t number = SevenColumnNumber(card + kSequenceOffset);
            if (number < 1 || static_cast<std::uint64_t>(number) > m_plan.Lines[section])
                return false; // a sequence number out of its section's place
            place = static_cast<std::uint64_t>(number);
        }
        if (place > m_plan.Lines[section])
            return false; // more lines than the section's count
        return m_out.WriteAt(m_base[section] + (place - 1) * kCardBytes, card, kCardBytes, error);
    }

  private:
    const RepairPlan& m_plan;
    DiskWriter& m_out;
    std::uint64_t m_base[5] = {};
    std::uint64_t m_placed[5] = {};
};

// Reads the file `path` through `disk` and hands its bytes to `feed`; false (with `error`) when
// a read failed or `feed` stopped.
template <class Feed>
bool ReadWhole(Disk& disk, const std::string& path, Feed feed, SystemError& error)
{
    std::unique_ptr<DiskReader> input = disk.OpenForReading(path, error);
    if (!input)
        return false;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kScanPieceSize);
    for (;;) {
        const std::ptrdiff_t n = input->Read(buffer.get(), kScanPieceSize, error);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!feed(buffer.get(), static_cast<std::size_t>(n)))
            return false;
    }
}

// Writes the repaired copy into `out`: the file read again, the plan applied to its lines,
// mended as any copy. Lines that change places are written first, each card at its place, to
// a temporary file of their own beside the copy, which is then mended. False (with `error`) when
// a read or a write failed, or a line was too long to be held: nothing is then repaired.
bool WriteRepairedCopy(Disk& disk, const std::string& file, const RepairPlan& plan,
                       bool lineFeedEnds, const AnalysisState& start, const std::string& copyPath,
                       DiskWriter& out, SystemError& error)
{
    struct Context
    {
        Mender* Mending;
        CardPlacer* Placing;
        SystemError* Error;
    };
    const auto toMender = [](void* c, std::string_view line) {
        return static_cast<Context*>(c)->Mending->Line(line);
    };
    const auto toPlace = [](void* c, std::string_view line) {
        auto* context = static_cast<Context*>(c);
        return context->Placing->Line(line, *context->Error);
    };

    Mender mender(out, start.ParamDelimiter, start.RecordDelimiter);
    Context context{&mender, nullptr, &error};
    const auto readInto = [&](RepairedLines& lines) {
        const bool read = ReadWhole(
            disk, file, [&](const char* data, std::size_t size) { return lines.Feed(data, size); },
            error);
        return read && lines.Finish(); // false too for a line too long to be repaired
    };
    if (!plan.MovesLines()) {
        RepairedLines lines(plan, lineFeedEnds, &context, toMender, nullptr);
        return readInto(lines) && mender.Finish(error);
    }

    // Lines change places: each card goes to its place in a file of its own first.
    TemporaryName placedName;
    std::unique_ptr<DiskWriter> placed = CreateTemporaryBeside(disk, copyPath, placedName, error);
    if (!placed)
        return false;
    CardPlacer placer(plan, *placed);
    context.Placing = &placer;
    RepairedLines lines(plan, lineFeedEnds, &context, toPlace, nullptr);
    bool done = readInto(lines) && placed->Close(error);
    placed.reset();
    done = done &&
           ReadWhole(
               disk, placedName.Path(),
               [&](const char* data, std::size_t size) { return mender.Bytes(data, size); },
               error) &&
           mender.Finish(error);
    SystemError ignored;
    disk.Remove(placedName.Path(), ignored);
    placedName.Reset();
    return done;
}

// The end of a scan that passes a failure on: the outcome says what and carries no record.
ScanOutcome& PassOn(ScanOutcome& outcome, ScanStatus status, const std::string& path,
                    SystemError cause, const std::string& target = {})
{
    outcome.Problem = ScanProblem{status, 0, path, target, cause};
    return outcome;
}

} // namespace

ScanOutcome ScanIgesFile(const std::string& path, AnalysisState& state, const ScanOptions& options)
{
    Disk& disk = options.FileSystem ? *options.FileSystem : SystemDisk();
    ScanOutcome outcome;
    if (path.empty()) {
        outcome.Result.emplace();
        return outcome;
    }
    SystemError error;
    switch (disk.Examine(path, true, error).Kind) {
    case PathKind::OrdinaryFile:
        break;
    case PathKind::Missing:
    case PathKind::NotOrdinary:
        outcome.Result.emplace();
        return outcome;
    case PathKind::Unexaminable:
        return PassOn(outcome, ScanStatus::CannotExamine, path, error);
    }

    // Two runs never work on one file at once: the caller's lock holds (it may have converted
    // the file first), or the scan takes one of its own.
    InputLock ownLock;
    InputLock& lock = options.Lock ? *options.Lock : ownLock;
    if (!options.Lock) {
        const LockMode mode =
            options.WriteCopy && options.OptCopyFile ? LockMode::Exclusive : LockMode::Shared;
        if (ownLock.Acquire(disk, path, mode, options.LockWait) == InputLock::Result::Busy)
            return PassOn(outcome, ScanStatus::InputLocked, path, {});
    }

    // A link is followed: the file it names is read, and its copy, its backup and the swap are
    // beside that file, in its own folder and under its own stem. The link stays a link.
    std::string file = path;
    PathFacts before = disk.Examine(path, false, error);
    if (before.IsLink) {
        file = disk.ResolveLinks(path, error);
        if (file.empty())
            return PassOn(outcome, ScanStatus::CannotFollowLink, path, error);
        const PathFacts named = disk.Examine(path, true, error);
        before = disk.Examine(file, false, error);
        // A link to a file without a name of its own (one deleted while open, say) is refused.
        if (before.Kind != PathKind::OrdinaryFile || before.IsLink ||
            before.Device != named.Device || before.Inode != named.Inode)
            return PassOn(outcome, ScanStatus::LinkWithoutName, path, {});
    } else if (before.Kind == PathKind::Unexaminable) {
        return PassOn(outcome, ScanStatus::CannotExamine, path, error);
    } else if (before.Kind != PathKind::OrdinaryFile) {
        return PassOn(outcome, ScanStatus::InputChanged, path, {});
    }

    AnalysisResult result;
    // Reading a file whose first piece shows no CR, lines end at LF; should a CR come later,
    // the file is read again from its start with lines ending at CR. The state as the scan
    // found it is kept for that.
    const std::string paramDelimiter = state.ParamDelimiter;
    const std::string recordDelimiter = state.RecordDelimiter;
    const auto resetState = [&] {
        for (std::size_t slot = 0; slot < state.ErrorTally.size(); ++slot) {
            state.ErrorTally[slot].Found = 0;
            state.ErrorTally[slot].Corrected = 0;
        }
        state.CommaDecimals = false;
        state.ParamDelimiter = paramDelimiter;
        state.RecordDelimiter = recordDelimiter;
        result = AnalysisResult{};
        result.FileName = std::string(FileNameOfPath(path));
        result.FullPath = path;
    };
    resetState();
    outcome.CopyPath = MendedCopyPath(file);
    outcome.BackupPath = BackupPath(file);

    std::unique_ptr<DiskReader> input = disk.OpenForReading(file, error);
    if (!input)
        return PassOn(outcome, ScanStatus::CannotOpenInput, path, error);

    // The copy is written as a new file under a name of its own and takes the copy's name only
    // when it is complete, so that nothing of that name is ever written through. A stale copy
    // (an ordinary file) is replaced then; anything else of that name stops the scan here. The
    // copy takes the input's permission bits and owner: it may take the input's name, and a
    // copy beside a private file is as private.
    TemporaryName temporary;
    std::unique_ptr<DiskWriter> copy;
    if (options.WriteCopy) {
        const PathFacts existing = disk.Examine(outcome.CopyPath, false, error);
        if (existing.Kind == PathKind::NotOrdinary)
            return PassOn(outcome, ScanStatus::CopyNameTaken, outcome.CopyPath, {});
        if (existing.Kind == PathKind::Unexaminable)
            return PassOn(outcome, ScanStatus::CannotCreateCopy, outcome.CopyPath, error);
        copy = CreateTemporaryBeside(disk, outcome.CopyPath, temporary, error, &before);
        if (!copy)
            return PassOn(outcome, ScanStatus::CannotCreateCopy, outcome.CopyPath, error);
    }
    const auto removeTemporary = [&] {
        SystemError ignored;
        disk.Remove(temporary.Path(), ignored);
        temporary.Reset();
    };

    // The reading loop.
    std::optional<CopyWriter> writer;
    std::optional<Scanner> scanner;
    std::optional<ReadAhead> reader;
    std::optional<FindingList> findings;
    RepairPlan plan;
    std::optional<FindingList> repairs;
    AnalysisState start;
    start.ParamDelimiter = paramDelimiter;
    start.RecordDelimiter = recordDelimiter;
    const std::uint64_t total = input->Size();
    std::uint64_t done = 0;
    ScanProblem stop;
    bool lineFeedEnds = false; // lines end at LF (no CR seen so far)
    for (bool decided = options.StrictLineEnds;;) {
        if (copy)
            writer.emplace(*copy);
        findings.emplace(options.MaxFindings);
        repairs.emplace(options.MaxFindings);
        scanner.emplace(state, result, writer ? &*writer : nullptr, *findings);
        plan = RepairPlan{};
        if (options.Repair)
            scanner->PlanRepairs(plan, *repairs);
        reader.emplace(*input);
        done = 0;
        std::uint64_t nextProgress = kProgressEvery;
        bool again = false;
        stop = ScanProblem{};
        for (;;) {
            const char* piece = nullptr;
            const std::ptrdiff_t n = reader->Next(piece, error);
            if (n < 0) {
                // The line being read when the read failed is the one after the last whole line.
                stop = ScanProblem{ScanStatus::ReadFailed, scanner->LinesRead() + 1, {}, {}, error};
                break;
            }
            if (n == 0) {
                if (!scanner->Finish())
                    stop = scanner->Problem();
                break;
            }
            const auto size = static_cast<std::size_t>(n);
            if (!decided && std::memchr(piece, '\r', size)) {
                // A CR: the file is read as written. Lines that already ended at LF must be
                // read again.
                decided = true;
                if (lineFeedEnds && scanner->LinesRead() > 0) {
                    again = true;
                    break;
                }
                lineFeedEnds = false;
                scanner->EndLinesAtLineFeed(false);
            } else if (!decided && !lineFeedEnds) {
                lineFeedEnds = true;
                scanner->EndLinesAtLineFeed(true);
            }
            done += static_cast<std::uint64_t>(n);
            if (!scanner->Feed(piece, size)) {
                stop = scanner->Problem();
                // The rest of the file only tells its line ends; a CR in a file read with LF
                // line ends has it read again as written.
                std::size_t restSize = 0;
                const char* rest = scanner->RestAfterStop(restSize);
                scanner->CountLineEnds(rest, restSize);
                for (std::ptrdiff_t read = 0; (read = reader->Next(piece, error)) > 0;) {
                    const auto more = static_cast<std::size_t>(read);
                    if (!decided && std::memchr(piece, '\r', more)) {
                        decided = true;
                        again = lineFeedEnds;
                        break;
                    }
                    scanner->CountLineEnds(piece, more);
                    done += static_cast<std::uint64_t>(read);
                }
                break;
            }
            if (options.Progress && done >= nextProgress) {
                options.Progress(done, total);
                nextProgress = done + kProgressEvery;
            }
        }
        if (!again)
            break;
        // Everything starts afresh: the record, the tally, the copy and the reading.
        reader.reset();
        scanner.reset();
        writer.reset();
        lineFeedEnds = false;
        resetState();
        input = disk.OpenForReading(file, error);
        if (!input) {
            copy.reset();
            removeTemporary();
            return PassOn(outcome, ScanStatus::CannotOpenInput, path, error);
        }
        if (copy) {
            copy.reset();
            removeTemporary();
            copy = CreateTemporaryBeside(disk, outcome.CopyPath, temporary, error, &before);
            if (!copy)
                return PassOn(outcome, ScanStatus::CannotCreateCopy, outcome.CopyPath, error);
        }
    }
    reader.reset();
    input.reset();
    // A file written, cut short or replaced under its name while it was read has no analysis:
    // what was read is neither the old file nor the new one.
    if (!FileUnchanged(disk, file, before, error)) {
        writer.reset();
        if (copy) {
            copy.reset();
            removeTemporary();
        }
        return PassOn(outcome, !error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, path,
                      error);
    }
    result.LineEnds = scanner->LineEnds(lineFeedEnds);
    scanner->FinishChecks(stop.Status == ScanStatus::Complete);
    // The LF rule is used only when the file has an LF to end a line at.
    if (lineFeedEnds && scanner->LineFeedsSeen())
        findings->Add(Finding{FindingCode::LfLineEnds, 0, 0, {}});
    bool reading = stop.Status == ScanStatus::Complete;

    // The repaired copy takes the place of the first one; should it fail, nothing is repaired
    // and the first stays. A scan that stopped early repairs nothing.
    bool repaired = false;
    if (!reading) {
        repairs.emplace(options.MaxFindings);
    } else if (copy && !plan.Empty()) {
        TemporaryName repairedName;
        std::unique_ptr<DiskWriter> repairedCopy =
            CreateTemporaryBeside(disk, outcome.CopyPath, repairedName, error, &before);
        if (repairedCopy && WriteRepairedCopy(disk, file, plan, lineFeedEnds, start,
                                              outcome.CopyPath, *repairedCopy, error)) {
            SystemError ignored;
            writer->Finish(ignored);
            writer.reset();
            copy.reset();
            removeTemporary();
            copy = std::move(repairedCopy);
            temporary.Reset(repairedName.Path());
            repairedName.Reset();
            writer.emplace(*copy);
            repaired = true;
        } else {
            repairedCopy.reset();
            SystemError ignored;
            if (!repairedName.Path().empty())
                disk.Remove(repairedName.Path(), ignored);
            repairs.emplace(options.MaxFindings);
        }
    }

    // A stop goes into the record once, when the end sequence knows it.
    bool stopRecorded = false;
    const auto recordStop = [&] {
        if (reading || stopRecorded)
            return;
        stopRecorded = true;
        CountFault(state.ErrorTally, ErrorSlot::ScanStopped);
        result.StoppedAtLine = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(stop.Line, std::numeric_limits<std::uint32_t>::max()));
        result.Stop = stop;
        findings->Add(Finding{
            FindingCode::ScanStopped, stop.Line, 0, {std::string(StatusCode(stop.Status))}});
        outcome.Problem = stop;
    };
    // A failure passed on after the reading keeps the record and the findings, as it keeps the
    // tally: the user still learns what the file holds, and what failed.
    const auto passOnAfterReading = [&](ScanStatus status, const std::string& name,
                                        SystemError cause,
                                        const std::string& target = {}) -> ScanOutcome& {
        recordStop();
        outcome.Findings = std::move(*findings);
        outcome.Repairs = std::move(*repairs);
        outcome.Result = std::move(result);
        return PassOn(outcome, status, name, cause, target);
    };

    // The end sequence. The lines before a failing one still reach the copy.
    // A sound file read to its end keeps no copy: it is neither synced nor published, only
    // removed (with a stale copy of an earlier run), which spares the disk a flush of the
    // whole copy.
    if (copy && reading && state.ErrorTotal() == 0 && !repaired) {
        const bool finished = writer->Finish(error) && copy->Close(error);
        writer.reset();
        copy.reset();
        if (!finished) {
            removeTemporary();
            reading = false;
            stop = ScanProblem{ScanStatus::CopyWriteFailed,
                               std::max<std::uint64_t>(scanner->LinesRead(), 1), {}, {}, error};
        } else {
            if (!disk.Remove(temporary.Path(), error)) {
                const std::string left = temporary.Path();
                temporary.Reset();
                return passOnAfterReading(ScanStatus::CannotRemoveCopy, left, error);
            }
            temporary.Reset();
            SystemError ignored;
            if (disk.Examine(outcome.CopyPath, false, ignored).Kind == PathKind::OrdinaryFile &&
                !disk.Remove(outcome.CopyPath, error)) {
                outcome.Fate = CopyFate::Kept;
                return passOnAfterReading(ScanStatus::CannotRemoveCopy, outcome.CopyPath, error);
            }
            outcome.Fate = CopyFate::Deleted;
        }
    }
    if (copy) {
        // A copy whose writing failed has a hole: it is never kept.
        const bool writeFailed = stop.Status == ScanStatus::CopyWriteFailed;
        const bool finished = !writeFailed && writer->Finish(error) && copy->Sync(error) &&
                              copy->Close(error);
        if (!finished) {
            writer.reset();
            copy.reset();
            removeTemporary();
            if (!reading && !writeFailed)
                return passOnAfterReading(ScanStatus::CannotFinishCopy, outcome.CopyPath, error);
            if (reading) {
                // Every line was read but the copy is incomplete: the scan did not end well.
                reading = false;
                stop = ScanProblem{ScanStatus::CopyWriteFailed,
                                   std::max<std::uint64_t>(scanner->LinesRead(), 1), {}, {}, error};
            }
        } else if (!disk.Rename(temporary.Path(), outcome.CopyPath, true, error)) {
            removeTemporary();
            return passOnAfterReading(ScanStatus::CannotPublishCopy, outcome.CopyPath, error);
        } else {
            temporary.Reset();
        }
    }
    recordStop();
    if (options.Progress)
        options.Progress(done, total);

    if (copy) {
        if (options.OptCopyFile && reading) {
            // Never replace an existing file: a stale backup stops the swap.
            outcome.Fate = CopyFate::Kept;
            // The copy is about to take the file's name: the lock goes with it. The file must
            // still be the one that was read: a save that came in meanwhile is neither moved
            // nor replaced, and neither is a link or anything but an ordinary file put there.
            lock.Extend(outcome.CopyPath);
            if (!FileUnchanged(disk, file, before, error)) {
                SystemError ignored;
                disk.Remove(outcome.CopyPath, ignored);
                outcome.Fate = CopyFate::NotWritten;
                return PassOn(outcome,
                              !error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, path,
                              error);
            }
            // An interrupt lets the two renames end: the file is never left without its name.
            const SwapGuard swapping;
            if (!disk.Rename(file, outcome.BackupPath, false, error))
                return passOnAfterReading(ScanStatus::CannotRenameToBackup, file, error,
                                          outcome.BackupPath);
            if (!disk.Rename(outcome.CopyPath, file, false, error)) {
                // The input goes back to its name, so that a failed swap leaves it where the
                // user looks for it; the copy stays under its own name.
                SystemError ignored;
                disk.Rename(outcome.BackupPath, file, false, ignored);
                return passOnAfterReading(ScanStatus::CannotRenameCopyToInput, outcome.CopyPath,
                                          error, file);
            }
            outcome.Fate = CopyFate::Replaced;
        } else {
            outcome.Fate = CopyFate::Kept;
        }
    }
    outcome.Findings = std::move(*findings);
    outcome.Repairs = std::move(*repairs);
    outcome.Result = std::move(result);
    return outcome;
}

} // namespace engine

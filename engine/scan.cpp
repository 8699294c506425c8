#include "engine/scan.h"

#include "engine/card.h"
#include "engine/findings.h"
#include "engine/global_section.h"
#include "engine/input_lock.h"
#include "engine/numbers.h"
#include "engine/piece_buffer.h"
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

// Whether [data, data + 80) is a card whose 80 columns hold nothing below 32, 127 or above 127,
// ended by `lineEnd` at data[80] (81 bytes readable): the line most files are made of, found
// with five comparisons of 16 bytes and a single branch instead of FindSpecial's loop.
inline bool PlainCard(const char* data, char lineEnd)
{
#ifdef __SSE2__
    if (data[card::kColumns] != lineEnd)
        return false;
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8(127);
    __m128i special = _mm_setzero_si128();
    for (std::size_t at = 0; at < card::kColumns; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // As signed bytes, those above 127 are negative: below 32 takes them in too.
        special = _mm_or_si128(
            special, _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del)));
    }
    return _mm_movemask_epi8(special) == 0;
#else
    static_cast<void>(data);
    static_cast<void>(lineEnd);
    return false;
#endif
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
                const std::uint64_t column = firstColumn +
                                             static_cast<std::uint64_t>(data - begin) +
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

#ifdef __SSE2__
// Whether `byte` stands in the 72 bytes at `data`: five loads of 16 bytes (the last two
// overlapping) and one branch, rather than a search that stops and goes on. A function of its
// own: inlined into the line's work, its vectors went through the stack.
[[gnu::noinline]] bool InDataPart(const char* data, char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 56));
    const __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(a, wanted), _mm_cmpeq_epi8(b, wanted)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, wanted), _mm_cmpeq_epi8(d, wanted)),
                     _mm_cmpeq_epi8(e, wanted)));
    return _mm_movemask_epi8(found) != 0;
}
#endif

bool Contains(std::string_view text, std::string_view part)
{
#ifdef __SSE2__
    // A card's data part.
    if (text.size() == card::kDataColumns && part.size() == 1)
        return InDataPart(text.data(), part[0]);
#endif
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

// The size of a buffer for `expected` bytes, up to a piece: whole pages, with room to see
// the end of the file.
std::size_t BufferFor(std::uint64_t expected)
{
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t size = (expected + kPage) / kPage * kPage;
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, kScanPieceSize));
}

// The input, read one piece ahead: while the scan works on one piece, a helper thread reads the
// next into the other buffer. Started only for a file larger than one piece.
class ReadAhead
{
  public:
    static constexpr std::size_t kChunk = kScanPieceSize;
    // Reading is several times faster than scanning: each piece, twice the one before, is read
    // while the scan works on the one before.
    static constexpr std::size_t kFirstPiece = kScanFirstPiece;

    // The second buffer is made only for a file larger than one piece: a small file costs one,
    // sized to the file, read in one call.
    ReadAhead(DiskReader& file, std::uint64_t size)
        : m_file(file), m_firstSize(BufferFor(size)), m_large(size > kChunk)
    {
        m_buffers[0] = NewPieceBuffer(m_firstSize);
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
            // A file that grew beyond its size is read on in the same buffer (it is not
            // analysed: the scan finds it changed).
            const std::size_t wanted = m_large ? kFirstPiece : m_firstSize;
            const std::ptrdiff_t n = m_file.Read(m_buffers[0].get(), wanted, error);
            data = m_buffers[0].get();
            if (m_firstSize == kChunk && n == static_cast<std::ptrdiff_t>(wanted)) {
                // A large file: from now on the next piece is read while this one is scanned.
                m_current = 0;
                m_buffers[1] = NewPieceBuffer(kChunk);
                m_nextSize = std::min(2 * wanted, kChunk);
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
        if (n > 0) {
            m_nextSize = std::min(2 * m_nextSize, kChunk);
            Request(m_current ^ 1);
        }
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
            const std::size_t size = m_nextSize;
            lock.unlock();
            SystemError error;
            const std::ptrdiff_t n = m_file.Read(buffer, size, error);
            lock.lock();
            m_result = n;
            m_error = error;
            m_requested = false;
            m_done.notify_one();
        }
    }

    DiskReader& m_file;
    std::size_t m_firstSize;
    bool m_large;               // larger than a piece: the reading starts small
    std::size_t m_nextSize = 0; // of the next piece read ahead; the lock is held to change it
    PieceBuffer m_buffers[2];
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
// the reading of the next lines. The copy of a small file has one buffer sized to it, written
// as it fills, and never starts the thread. A failed write is reported at the next hand-over or
// at the end; nothing is written after it.
class CopyWriter
{
  public:
    static constexpr std::size_t kChunk = kScanPieceSize;
    // Room for one line beyond a full chunk: 72 + 1 + 11 + 2 bytes.
    static constexpr std::size_t kLineRoom = 128;

    // `expected`: about how many bytes the copy will have. A buffer is at most a piece, its
    // line's room included: one huge page, where a byte beyond would cost a second one.
    explicit CopyWriter(DiskWriter& file, std::uint64_t expected = kChunk)
        : m_file(file), m_bufferSize(BufferFor(expected + expected / 64 + kLineRoom)),
          m_chunk(m_bufferSize - kLineRoom)
    {
        m_buffers[0] = NewPieceBuffer(m_bufferSize);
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
    bool Full() const { return m_size >= m_chunk; }

    // Hands the filled buffer to the writing thread and goes on with the other one. False (with
    // `error`) when a write has failed.
    bool HandOver(SystemError& error)
    {
        if (m_bufferSize < kChunk) {
            // A small file's copy that outgrows its buffer: written as it stands.
            const std::size_t size = m_size;
            m_size = 0;
            if (!m_error && m_file.Write(m_buffers[0].get(), size, m_error))
                return true;
            error = m_error;
            m_reported = true;
            return false;
        }
        if (!m_thread.joinable()) {
            m_buffers[1] = NewPieceBuffer(m_bufferSize);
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
            // The disk starts on what is written while the scan goes on, so that the sync of a
            // kept copy at the end waits for the last pieces only.
            if (written)
                m_file.StartWriteback();
            lock.lock();
            if (!written && !m_error)
                m_error = error;
            m_pending = false;
            m_idle.notify_one();
        }
    }

    DiskWriter& m_file;
    std::size_t m_bufferSize;
    std::size_t m_chunk; // the bytes a buffer holds before it is handed over
    PieceBuffer m_buffers[2];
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
            m_findings.Add(
                Finding{FindingCode::LineTooLong, m_lineNumber, 81, {std::to_string(length)}});
        else
            m_findings.CountOnly(FindingCode::LineTooLong);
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
    bool WholeLine(std::string_view line, bool plain)
    {
        if (!plain && m_watchCr && Find(line, "\r") != line.npos) [[unlikely]] {
            m_crSeen = true;
            return false;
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

std::optional<CardLine> SplitCardLine(std::string_view line)
{
    CardLine card;
    card.DataPart = line.substr(0, kDataColumns);
    if (line.size() > kLetterOffset)
        card.Letter = line.substr(kLetterOffset, 1);
    const auto sequence = RoundHalfEven(
        line.size() > kSequenceOffset ? LeadingNumber(line.substr(kSequenceOffset)) : 0.0,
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
        const std::size_t section = line.size() > kLetterOffset
                                        ? std::string_view("SGDPT").find(line[kLetterOffset])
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
    done =
        done &&
        ReadWhole(
            disk, placedName.Path(),
            [&](const char* data, std::size_t size) { return mender.Bytes(data, size); }, error) &&
        mender.Finish(error);
    SystemError ignored;
    disk.Remove(placedName.Path(), ignored);
    placedName.Reset();
    return done;
}

// The lines with a section letter in column 73 counted so far.
std::int64_t SectionLineCount(const AnalysisResult& result)
{
    return std::int64_t{result.SLineCount} + result.GLineCount + result.DLineCount +
           result.PLineCount + result.TLineCount;
}

// Whether the file's first 64 kB (its first piece holds them) show it to be binary: they hold a
// byte that no text holds (a control character other than TAB, LF, VT, FF, CR and the ^Z that
// DOS programs put at a file's end), and none of their lines, ended at CR or LF, has a section
// letter in column 73. Every real IGES file has such a line in its first 64 kB.
bool LooksBinary(const char* piece, std::size_t size)
{
    constexpr std::size_t kLooked = 64 * 1024;
    const std::string_view head(piece, std::min(size, kLooked));
    const bool textBytesOnly = std::none_of(head.begin(), head.end(), [](char byte) {
        const auto c = static_cast<unsigned char>(byte);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' &&
               c != 0x1A;
    });
    if (textBytesOnly)
        return false;
    constexpr std::size_t kLetter = kCardColumns - card::kSequenceWidth - 1; // column 73
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = head.size();
        // A card, or a record without its padding (its letter 8 columns from its end).
        const std::size_t length = end - start;
        const std::size_t letter = length > kLetter ? kLetter : length >= 8 ? length - 8 : length;
        if (letter < length &&
            std::string_view("SGDPT").find(head[start + letter]) != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// The end of a scan that passes a failure on: the outcome says what and carries no record.
ScanOutcome& PassOn(ScanOutcome& outcome, ScanStatus status, const std::string& path,
                    SystemError cause, const std::string& target = {})
{
    outcome.Problem = ScanProblem{status, 0, path, target, cause};
    return outcome;
}

// One scan of one file, in the steps ScanIgesFile takes: find the file (a link followed) and
// lock it, open it (and its copy, when it is written from the start), read it (again from its
// start when a late CR shows that its lines end at CR, or when the first fault shows that the
// copy is needed), make sure it did not change meanwhile, end the checks, repair the copy, end
// the copy (none or deleted for a sound file, kept under its name otherwise), record a stop,
// and swap the copy in. A step that ends the scan answers false; the outcome then says why.
class FileScan
{
  public:
    FileScan(const std::string& path, AnalysisState& state, const ScanOptions& options)
        : m_disk(options.FileSystem ? *options.FileSystem : SystemDisk()), m_path(path),
          m_state(state), m_options(options), m_paramDelimiter(state.ParamDelimiter),
          m_recordDelimiter(state.RecordDelimiter)
    {
        m_start.ParamDelimiter = m_paramDelimiter;
        m_start.RecordDelimiter = m_recordDelimiter;
    }

    ScanOutcome Run()
    {
        if (!FindInput() || !OpenInputAndCopy() || !ReadFile() || !InputUnchanged() || !IsIges())
            return std::move(m_outcome);
        FinishChecks();
        Repair();
        if (!DropCopyOfSoundFile() || !KeepCopy())
            return std::move(m_outcome);
        RecordStop();
        if (m_options.Progress)
            m_options.Progress(m_done, m_total);
        if (m_copy && !SwapCopyIn())
            return std::move(m_outcome);
        KeepRecord();
        TellCopyNotCreated();
        return std::move(m_outcome);
    }

  private:
    enum class PassEnd
    {
        Done,      // the file was read to its end, or the reading stopped
        Again,     // a CR came after lines that ended at LF: the file is read again
        StartCopy, // the copy is needed: the file is read again with it
        NotIges,   // the first piece is binary and holds no line with a section letter
    };

    bool FindInput();
    bool FollowLink();
    bool OpenInputAndCopy();
    bool ReadFile();
    PassEnd ReadPass();
    PassEnd ReadRestAfterStop();
    bool StartAgain(bool withCopy);
    bool CreateCopy();
    // Whether the copy is wanted but not started yet, and the file as read so far needs one.
    bool CopyNeeded() const
    {
        return m_copyLater && !m_copy &&
               (m_state.ErrorTotal() != 0 || m_stop.Status != ScanStatus::Complete);
    }
    bool InputUnchanged();
    bool IsIges();
    bool NotIgesFile();
    void FinishChecks();
    void Repair();
    bool DropCopyOfSoundFile();
    bool KeepCopy();
    void RecordStop();
    bool SwapCopyIn();
    void KeepRecord();
    void TellCopyNotCreated();

    // The state as the scan found it, with the record of a file not read yet.
    void ResetState();
    void RemoveTemporary();
    // The end of the scan for a failure passed on: the outcome carries no record.
    bool PassOn(ScanStatus status, const std::string& name, SystemError cause,
                const std::string& target = {})
    {
        ::engine::PassOn(m_outcome, status, name, cause, target);
        return false;
    }
    // A failure passed on after the reading keeps the record and the findings, as it keeps
    // the tally: the user still learns what the file holds, and what failed.
    bool PassOnAfterReading(ScanStatus status, const std::string& name, SystemError cause,
                            const std::string& target = {})
    {
        RecordStop();
        KeepRecord();
        return PassOn(status, name, cause, target);
    }
    // The reading ended well, but the copy could not be written whole.
    void CopyWriteFailed()
    {
        m_reading = false;
        m_stop = ScanProblem{ScanStatus::CopyWriteFailed,
                             std::max<std::uint64_t>(m_scanner->LinesRead(), 1),
                             {},
                             {},
                             m_error};
    }

    Disk& m_disk;
    const std::string& m_path;
    AnalysisState& m_state;
    const ScanOptions& m_options;
    const std::string m_paramDelimiter;
    const std::string m_recordDelimiter;
    AnalysisState m_start; // the delimiters the scan started with, for the repaired copy
    ScanOutcome m_outcome;
    SystemError m_error;

    // Two runs never work on one file at once: the caller's lock holds (it may have converted
    // the file first), or the scan takes one of its own.
    InputLock m_ownLock;
    InputLock* m_lock = &m_ownLock;
    std::string m_file; // the file read: the path, or the file its link names
    PathFacts m_before; // the file as it was before the reading
    AnalysisResult m_result;
    std::unique_ptr<DiskReader> m_input;
    TemporaryName m_temporary;
    std::unique_ptr<DiskWriter> m_copy;
    std::optional<CopyWriter> m_writer;
    std::optional<FindingList> m_findings;
    std::optional<FindingList> m_repairs;
    RepairPlan m_plan;
    std::optional<Scanner> m_scanner;
    std::optional<ReadAhead> m_reader;

    std::uint64_t m_total = 0;   // the input's size
    std::uint64_t m_done = 0;    // bytes read
    ScanProblem m_stop;          // why the reading stopped, Complete when it did not
    bool m_copyLater = false;    // the copy is wanted, from the first fault on
    bool m_decided = false;      // whether the line ends are known (CR seen, or strict)
    bool m_lineFeedEnds = false; // lines end at LF (no CR seen so far)
    bool m_reading = false;      // the file was read to its end and the copy is whole
    bool m_repaired = false;     // the copy is the repaired one
    bool m_stopRecorded = false;
    // The copy could not be created: the analysis went on without it, as without `WriteCopy`,
    // and the failure is told after it.
    std::optional<ScanProblem> m_copyNotCreated;
};

bool FileScan::FindInput()
{
    if (m_path.empty()) {
        m_outcome.Result.emplace();
        return false;
    }
    switch (m_disk.Examine(m_path, true, m_error).Kind) {
    case PathKind::OrdinaryFile:
        break;
    case PathKind::Missing:
    case PathKind::NotOrdinary:
        m_outcome.Result.emplace();
        return false;
    case PathKind::Unexaminable:
        return PassOn(ScanStatus::CannotExamine, m_path, m_error);
    }
    if (m_options.Lock) {
        m_lock = m_options.Lock;
    } else {
        const LockMode mode =
            m_options.WriteCopy && m_options.OptCopyFile ? LockMode::Exclusive : LockMode::Shared;
        if (m_ownLock.Acquire(m_disk, m_path, mode, m_options.LockWait) == InputLock::Result::Busy)
            return PassOn(ScanStatus::InputLocked, m_path, {});
    }
    return FollowLink();
}

// A link is followed: the file it names is read, and its copy, its backup and the swap are
// beside that file, in its own folder and under its own stem. The link stays a link.
bool FileScan::FollowLink()
{
    m_file = m_path;
    m_before = m_disk.Examine(m_path, false, m_error);
    if (m_before.IsLink) {
        m_file = m_disk.ResolveLinks(m_path, m_error);
        if (m_file.empty())
            return PassOn(ScanStatus::CannotFollowLink, m_path, m_error);
        const PathFacts named = m_disk.Examine(m_path, true, m_error);
        m_before = m_disk.Examine(m_file, false, m_error);
        // A link to a file without a name of its own (one deleted while open, say) is refused.
        if (m_before.Kind != PathKind::OrdinaryFile || m_before.IsLink ||
            m_before.Device != named.Device || m_before.Inode != named.Inode)
            return PassOn(ScanStatus::LinkWithoutName, m_path, {});
    } else if (m_before.Kind == PathKind::Unexaminable) {
        return PassOn(ScanStatus::CannotExamine, m_path, m_error);
    } else if (m_before.Kind != PathKind::OrdinaryFile) {
        return PassOn(ScanStatus::InputChanged, m_path, {});
    }
    return true;
}

void FileScan::ResetState()
{
    for (auto& cell : m_state.ErrorTally) {
        cell.Found = 0;
        cell.Corrected = 0;
    }
    m_state.CommaDecimals = false;
    m_state.ParamDelimiter = m_paramDelimiter;
    m_state.RecordDelimiter = m_recordDelimiter;
    m_result = AnalysisResult{};
    m_result.FileName = std::string(FileNameOfPath(m_path));
    m_result.FullPath = m_path;
}

void FileScan::RemoveTemporary()
{
    SystemError ignored;
    m_disk.Remove(m_temporary.Path(), ignored);
    m_temporary.Reset();
}

// The copy is written as a new file under a name of its own and takes the copy's name only
// when it is complete, so that nothing of that name is ever written through. A stale copy (an
// ordinary file) is replaced then; anything else of that name stops the scan here. The copy
// takes the input's permission bits and owner: it may take the input's name, and a copy beside
// a private file is as private.
bool FileScan::OpenInputAndCopy()
{
    ResetState();
    m_outcome.CopyPath = MendedCopyPath(m_file);
    m_outcome.BackupPath = BackupPath(m_file);
    m_input = m_disk.OpenForReading(m_file, m_error);
    if (!m_input)
        return PassOn(ScanStatus::CannotOpenInput, m_path, m_error);
    m_total = m_input->Size();
    if (!m_options.WriteCopy)
        return true;
    const PathFacts existing = m_disk.Examine(m_outcome.CopyPath, false, m_error);
    if (existing.Kind == PathKind::NotOrdinary)
        return PassOn(ScanStatus::CopyNameTaken, m_outcome.CopyPath, {});
    if (existing.Kind == PathKind::Unexaminable)
        return PassOn(ScanStatus::CannotCreateCopy, m_outcome.CopyPath, m_error);
    m_copyLater = !m_options.CopyFromTheStart;
    return m_copyLater || CreateCopy();
}

// The analysis needs no copy: when it cannot be created (a read-only disk, say), the file is
// still read and checked as without one, and the failure is told at the end.
bool FileScan::CreateCopy()
{
    m_copy = CreateTemporaryBeside(m_disk, m_outcome.CopyPath, m_temporary, m_error, &m_before);
    if (!m_copy) {
        m_copyLater = false;
        m_copyNotCreated =
            ScanProblem{ScanStatus::CannotCreateCopy, 0, m_outcome.CopyPath, {}, m_error};
    }
    return true;
}

// Reading a file whose first piece shows no CR, lines end at LF; should a CR come later, the
// file is read again from its start with lines ending at CR.
bool FileScan::ReadFile()
{
    m_decided = m_options.StrictLineEnds;
    for (PassEnd end = ReadPass(); end != PassEnd::Done; end = ReadPass()) {
        if (end == PassEnd::NotIges)
            return NotIgesFile();
        if (!StartAgain(end == PassEnd::StartCopy))
            return false;
    }
    m_reader.reset();
    m_input.reset();
    return true;
}

FileScan::PassEnd FileScan::ReadPass()
{
    if (m_copy)
        m_writer.emplace(*m_copy, m_total);
    m_findings.emplace(m_options.MaxFindings);
    m_repairs.emplace(m_options.MaxFindings);
    m_scanner.emplace(m_state, m_result, m_writer ? &*m_writer : nullptr, *m_findings);
    m_plan = RepairPlan{};
    if (m_options.Repair)
        m_scanner->PlanRepairs(m_plan, *m_repairs);
    m_reader.emplace(*m_input, m_total);
    m_done = 0;
    m_stop = ScanProblem{};
    std::uint64_t nextProgress = kProgressEvery;
    for (;;) {
        const char* piece = nullptr;
        const std::ptrdiff_t n = m_reader->Next(piece, m_error);
        if (n < 0) {
            // The line being read when the read failed is the one after the last whole line.
            m_stop =
                ScanProblem{ScanStatus::ReadFailed, m_scanner->LinesRead() + 1, {}, {}, m_error};
            // A copy not started is not started for a file that cannot be read.
            return PassEnd::Done;
        }
        if (n == 0) {
            if (!m_scanner->Finish())
                m_stop = m_scanner->Problem();
            return CopyNeeded() ? PassEnd::StartCopy : PassEnd::Done;
        }
        const auto size = static_cast<std::size_t>(n);
        if (!m_decided && !m_lineFeedEnds) {
            // The first piece: with a CR in it the file is read as written; without, lines end
            // at LF, and the scanner looks out for a CR in the lines that follow.
            if (std::memchr(piece, '\r', size)) {
                m_decided = true;
            } else {
                m_lineFeedEnds = true;
                m_scanner->EndLinesAtLineFeed(true);
                m_scanner->WatchForCarriageReturn();
            }
        }
        const bool firstPiece = m_done == 0;
        m_done += static_cast<std::uint64_t>(n);
        if (firstPiece && LooksBinary(piece, size))
            return PassEnd::NotIges;
        if (!m_scanner->Feed(piece, size)) {
            if (m_scanner->CarriageReturnSeen()) {
                // Lines that already ended at LF are read again, as written.
                m_decided = true;
                return PassEnd::Again;
            }
            m_stop = m_scanner->Problem();
            // The lines before the stop go to the copy.
            if (CopyNeeded())
                return PassEnd::StartCopy;
            return ReadRestAfterStop();
        }
        if (CopyNeeded())
            return PassEnd::StartCopy;
        if (m_options.Progress && m_done >= nextProgress) {
            m_options.Progress(m_done, m_total);
            nextProgress = m_done + kProgressEvery;
        }
    }
}

// The rest of a file whose reading stopped only tells its line ends; a CR in a file read with
// LF line ends has it read again as written.
FileScan::PassEnd FileScan::ReadRestAfterStop()
{
    std::size_t restSize = 0;
    const char* rest = m_scanner->RestAfterStop(restSize);
    if (!m_decided && m_lineFeedEnds && std::memchr(rest, '\r', restSize)) {
        m_decided = true;
        return PassEnd::Again;
    }
    m_scanner->CountLineEnds(rest, restSize);
    const char* piece = nullptr;
    for (std::ptrdiff_t read = 0; (read = m_reader->Next(piece, m_error)) > 0;) {
        const auto more = static_cast<std::size_t>(read);
        if (!m_decided && std::memchr(piece, '\r', more)) {
            m_decided = true;
            return m_lineFeedEnds ? PassEnd::Again : PassEnd::Done;
        }
        m_scanner->CountLineEnds(piece, more);
        m_done += static_cast<std::uint64_t>(read);
    }
    return PassEnd::Done;
}

// Everything starts afresh: the record, the tally, the copy and the reading; `withCopy` starts
// a copy that was not started yet.
bool FileScan::StartAgain(bool withCopy)
{
    m_reader.reset();
    m_scanner.reset();
    m_writer.reset();
    m_lineFeedEnds = false;
    ResetState();
    m_input = m_disk.OpenForReading(m_file, m_error);
    if (!m_input) {
        m_copy.reset();
        RemoveTemporary();
        return PassOn(ScanStatus::CannotOpenInput, m_path, m_error);
    }
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
        return CreateCopy();
    }
    if (withCopy) {
        m_copyLater = false;
        return CreateCopy();
    }
    return true;
}

// A file written, cut short or replaced under its name while it was read has no analysis: what
// was read is neither the old file nor the new one.
bool FileScan::InputUnchanged()
{
    if (FileUnchanged(m_disk, m_file, m_before, m_error))
        return true;
    m_writer.reset();
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
    }
    return PassOn(!m_error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, m_path, m_error);
}

// A file read to its end in which no line has a section letter in column 73 (nor is a record
// written without its padding) is no IGES file (a text, a 1-byte file): it has nothing to mend,
// and its "mended" copy would be nearly empty.
bool FileScan::IsIges()
{
    if (m_stop.Status != ScanStatus::Complete || SectionLineCount(m_result) != 0 ||
        m_scanner->ShortRecords() != 0)
        return true;
    return NotIgesFile();
}

// No copy is kept, nothing is replaced, and the tally is as the scan found it.
bool FileScan::NotIgesFile()
{
    m_reader.reset();
    m_input.reset();
    m_writer.reset();
    if (m_copy) {
        m_copy.reset();
        RemoveTemporary();
    }
    ResetState();
    return PassOn(ScanStatus::NotIges, m_path, {});
}

void FileScan::FinishChecks()
{
    // The end of the checks may sort tables of several bytes an entry; for a file of many
    // entries the freed read buffers kept for the next scan would add to that peak, and one
    // more clearing of their pages is nothing beside such a file's scan.
    constexpr std::int32_t kManyEntries = 65'536;
    if (m_result.DLineCount / 2 > kManyEntries)
        ReleaseKeptPieceBuffers();
    m_result.LineEnds = m_scanner->LineEnds(m_lineFeedEnds);
    m_scanner->FinishChecks(m_stop.Status == ScanStatus::Complete);
    // The LF rule is used only when the file has an LF to end a line at.
    if (m_lineFeedEnds && m_scanner->LineFeedsSeen())
        m_findings->Add(Finding{FindingCode::LfLineEnds, 0, 0, {}});
    m_reading = m_stop.Status == ScanStatus::Complete;
}

// The repaired copy takes the place of the first one; should it fail, nothing is repaired and
// the first stays. A scan that stopped early repairs nothing.
void FileScan::Repair()
{
    if (!m_reading) {
        m_repairs.emplace(m_options.MaxFindings);
        return;
    }
    if ((!m_copy && !m_copyLater) || m_plan.Empty())
        return;
    TemporaryName repairedName;
    std::unique_ptr<DiskWriter> repairedCopy =
        CreateTemporaryBeside(m_disk, m_outcome.CopyPath, repairedName, m_error, &m_before);
    SystemError ignored;
    if (!repairedCopy || !WriteRepairedCopy(m_disk, m_file, m_plan, m_lineFeedEnds, m_start,
                                            m_outcome.CopyPath, *repairedCopy, m_error)) {
        repairedCopy.reset();
        if (!repairedName.Path().empty())
            m_disk.Remove(repairedName.Path(), ignored);
        m_repairs.emplace(m_options.MaxFindings);
        return;
    }
    if (m_copy) {
        m_writer->Finish(ignored);
        m_writer.reset();
        m_copy.reset();
        RemoveTemporary();
    }
    m_copyLater = false;
    m_copy = std::move(repairedCopy);
    m_temporary.Reset(repairedName.Path());
    repairedName.Reset();
    m_writer.emplace(*m_copy, 0); // the repaired copy is written whole
    m_repaired = true;
}

// A sound file read to its end keeps no copy: it was never started or it is neither synced nor
// published, only removed; a stale copy of an earlier run is removed too.
bool FileScan::DropCopyOfSoundFile()
{
    if ((!m_copy && !m_copyLater) || !m_reading || m_state.ErrorTotal() != 0 || m_repaired)
        return true;
    m_copyLater = false;
    if (m_copy) {
        const bool finished = m_writer->Finish(m_error) && m_copy->Close(m_error);
        m_writer.reset();
        m_copy.reset();
        if (!finished) {
            RemoveTemporary();
            CopyWriteFailed();
            return true;
        }
        if (!m_disk.Remove(m_temporary.Path(), m_error)) {
            const std::string left = m_temporary.Path();
            m_temporary.Reset();
            return PassOnAfterReading(ScanStatus::CannotRemoveCopy, left, m_error);
        }
        m_temporary.Reset();
    }
    SystemError ignored;
    if (m_disk.Examine(m_outcome.CopyPath, false, ignored).Kind == PathKind::OrdinaryFile &&
        !m_disk.Remove(m_outcome.CopyPath, m_error)) {
        m_outcome.Fate = CopyFate::Kept;
        return PassOnAfterReading(ScanStatus::CannotRemoveCopy, m_outcome.CopyPath, m_error);
    }
    m_outcome.Fate = CopyFate::Deleted;
    return true;
}

// A copy still open is finished, synced and given its name; the lines before a failing one
// still reach it. A copy whose writing failed has a hole: it is never kept.
bool FileScan::KeepCopy()
{
    if (!m_copy)
        return true;
    const bool writeFailed = m_stop.Status == ScanStatus::CopyWriteFailed;
    const bool finished = !writeFailed && m_writer->Finish(m_error) && m_copy->Sync(m_error) &&
                          m_copy->Close(m_error);
    if (!finished) {
        m_writer.reset();
        m_copy.reset();
        RemoveTemporary();
        if (!m_reading && !writeFailed)
            return PassOnAfterReading(ScanStatus::CannotFinishCopy, m_outcome.CopyPath, m_error);
        // Every line was read but the copy is incomplete: the scan did not end well.
        if (m_reading)
            CopyWriteFailed();
        return true;
    }
    if (!m_disk.Rename(m_temporary.Path(), m_outcome.CopyPath, true, m_error)) {
        RemoveTemporary();
        return PassOnAfterReading(ScanStatus::CannotPublishCopy, m_outcome.CopyPath, m_error);
    }
    m_temporary.Reset();
    return true;
}

// A stop goes into the record once, when the end sequence knows it.
void FileScan::RecordStop()
{
    if (m_reading || m_stopRecorded)
        return;
    m_stopRecorded = true;
    CountFault(m_state.ErrorTally, ErrorSlot::ScanStopped);
    m_result.StoppedAtLine = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m_stop.Line, std::numeric_limits<std::uint32_t>::max()));
    m_result.Stop = m_stop;
    m_findings->Add(Finding{
        FindingCode::ScanStopped, m_stop.Line, 0, {std::string(StatusCode(m_stop.Status))}});
    m_outcome.Problem = m_stop;
}

// With the replace option and a file read to its end, the copy takes the file's name and the
// file its backup's; otherwise the copy stays beside the file. Never replaces an existing
// file: a stale backup stops the swap.
bool FileScan::SwapCopyIn()
{
    m_outcome.Fate = CopyFate::Kept;
    if (!m_options.OptCopyFile || !m_reading)
        return true;
    // The copy is about to take the file's name: the lock goes with it. The file must still be
    // the one that was read: a save that came in meanwhile is neither moved nor replaced, and
    // neither is a link or anything but an ordinary file put there.
    m_lock->Extend(m_outcome.CopyPath);
    if (!FileUnchanged(m_disk, m_file, m_before, m_error)) {
        SystemError ignored;
        m_disk.Remove(m_outcome.CopyPath, ignored);
        m_outcome.Fate = CopyFate::NotWritten;
        return PassOn(!m_error ? ScanStatus::InputChanged : ScanStatus::CannotExamine, m_path,
                      m_error);
    }
    // An interrupt lets the two renames end: the file is never left without its name.
    const SwapGuard swapping;
    if (!m_disk.Rename(m_file, m_outcome.BackupPath, false, m_error))
        return PassOnAfterReading(ScanStatus::CannotRenameToBackup, m_file, m_error,
                                  m_outcome.BackupPath);
    if (!m_disk.Rename(m_outcome.CopyPath, m_file, false, m_error)) {
        // The input goes back to its name, so that a failed swap leaves it where the user
        // looks for it; the copy stays under its own name.
        SystemError ignored;
        m_disk.Rename(m_outcome.BackupPath, m_file, false, ignored);
        return PassOnAfterReading(ScanStatus::CannotRenameCopyToInput, m_outcome.CopyPath, m_error,
                                  m_file);
    }
    m_outcome.Fate = CopyFate::Replaced;
    return true;
}

// The record, the findings and the repairs go into the outcome.
void FileScan::KeepRecord()
{
    m_outcome.Findings = std::move(*m_findings);
    m_outcome.Repairs = std::move(*m_repairs);
    m_outcome.Result = std::move(m_result);
}

// A copy that could not be created is a failure after the analysis, when the file needed one.
void FileScan::TellCopyNotCreated()
{
    if (m_copyNotCreated && (m_state.ErrorTotal() != 0 || !m_reading))
        m_outcome.Problem = *m_copyNotCreated;
}

} // namespace

ScanOutcome ScanIgesFile(const std::string& path, AnalysisState& state, const ScanOptions& options)
{
    return FileScan(path, state, options).Run();
}

} // namespace engine

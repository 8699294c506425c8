#pragma once

// Searches over the bytes of a card or a piece of the file, written for lines of about 80
// bytes: 16-byte comparisons where the processor has them, a plain loop elsewhere. None of them
// allocates or reads past the bounds it is given (PlainCard reads 81 bytes).

#include "engine/base/card.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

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
                if (!(highMask & (1 << bit)) || column <= card::kDataColumns)
                    return column;
            }
        }
        data += 16;
    }
#endif
    for (; data < end; ++data) {
        const auto byte = static_cast<unsigned char>(*data);
        const std::uint64_t column = firstColumn + static_cast<std::uint64_t>(data - begin);
        if (byte < 32 || byte == 127 || (byte > 127 && column <= card::kDataColumns))
            return column;
    }
    return 0;
}

// Where `part` first stands in `text` (npos when nowhere).
inline std::size_t Find(std::string_view text, std::string_view part)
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
[[gnu::noinline]] inline bool InDataPart(const char* data, char byte)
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

inline bool Contains(std::string_view text, std::string_view part)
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

} // namespace engine

/*
 * Path and text helpers that answer string_views into the caller's own text, so each result lives
 * only as long as that text. The path functions search from the end for a separator or a dot, and
 * the field functions split at the first one-character delimiter. The decimal-comma mender visits
 * the delimiters from left to right and flips a toggle that the caller carries from line to line;
 * a delimiter met while the toggle is set becomes a point. MendDecimalCommas copies the string and
 * hands it to the in-place version.
 */
#include "engine/base/text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

std::string_view FileNameOfPath(std::string_view path)
{
    const auto separator = path.rfind(kPathSeparator);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view TextBeforeLast(std::string_view text, char mark)
{
    const auto at = text.rfind(mark);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at);
}

std::string_view CopyStemOfPath(std::string_view path)
{
    // The last component as the system sees it: Windows takes "/" for a folder separator too,
    // so a dot in a folder named with forward slashes must not move the copy out of its folder.
#ifdef _WIN32
    const auto separator = path.find_last_of("\\/");
#else
    const auto separator = path.rfind(kPathSeparator);
#endif
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    const auto dot = name.rfind('.');
    // A dot at position 0 begins the name, as in ".igs", so it counts as no extension and the stem
    // is the whole path.
    if (dot == std::string_view::npos || dot == 0)
        return path;
    // The name begins at path.size() - name.size(). For "/data/part.igs" the name "part.igs"
    // begins at 6 and its dot is at 4, so the stem ends at 10, giving "/data/part".
    return path.substr(0, path.size() - name.size() + dot);
}

std::string_view FieldBefore(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() != 1)
        return text;
    return text.substr(0, text.find(delimiter[0]));
}

std::string_view FieldAfter(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() != 1)
        return text;
    const auto at = text.find(delimiter[0]);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::string_view TrimTrailingSpaces(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string MendDecimalCommas(std::string text, std::int16_t skipCount, bool& toggle,
                              std::string_view paramDelimiter)
{
    MendDecimalCommasInPlace(text.data(), text.size(), skipCount, toggle, paramDelimiter);
    return text;
}

std::size_t MendDecimalCommasInPlace(char* text, std::size_t size, std::int16_t skipCount,
                                     bool& toggle, std::string_view paramDelimiter)
{
    if (paramDelimiter.size() != 1)
        return 0;
    std::size_t first = 0;
    // seen counts the delimiters from 1. The first skipCount of them leave the toggle alone, so
    // counting starts only after them.
    int seen = 0;
    // Each delimiter in turn; a card's data part has a dozen or so among its 72 bytes, found
    // 16 bytes at a time.
    const auto at = [&](std::size_t i) {
        if (++seen <= skipCount)
            return;
        if (toggle) {
            toggle = false;
            text[i] = '.';
            // Positions are stored 1-based, so every stored value is at least 1 and 0 can mean
            // "none yet"; only the first point is recorded.
            if (first == 0)
                first = i + 1;
        } else {
            toggle = true;
        }
    };
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(paramDelimiter[0]);
    // Each 16-byte block is compared byte by byte against the delimiter, and movemask gives one
    // bit per match. countr-zero picks the lowest match and mask &= mask - 1 clears it, so `at`
    // sees the delimiters in rising order, as the byte loop below does.
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
             mask != 0; mask &= mask - 1)
            at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
#endif
    // Handles the fewer than 16 bytes left at the end, or the whole text where SSE2 is absent.
    for (; i < size; ++i) {
        if (text[i] == paramDelimiter[0])
            at(i);
    }
    return first;
}

} // namespace engine

#pragma once

// Reading and writing the fields of a card: the section letters, digits and blanks, numbers
// written as blanks then digits (sequence numbers, D fields, Terminate counts) and numbers padded
// to their field. The columns themselves are in card.h. None of these allocates but ZeroPadded.

#include "engine/base/card.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace engine::card {

// Parameters stand in columns 1-64 of a P line; the back pointer in columns 66-72.
inline constexpr std::size_t kParameterColumns = 64;

// The sections in their order in a file, by their letters in column 73.
inline constexpr std::string_view kSectionLetters = "SGDPT";
inline constexpr std::size_t kSectionCount = 5;

// The index of `letter` in S, G, D, P, T; npos for any other byte.
inline std::size_t SectionIndex(char letter)
{
    return kSectionLetters.find(letter);
}

inline bool IsDigit(char c)
{
    return static_cast<unsigned>(c - '0') <= 9;
}

inline bool IsBlank(char c)
{
    return c == ' ';
}

// A field of blanks then decimal digits (at least one), the form writers use for a card's
// numbers ("0000012", "     12"): its value; -1 for anything else, blanks after the digits
// included. Fields are at most 8 columns, so the value always fits.
inline std::int64_t BlanksThenDigits(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    if (i == field.size())
        return -1;
    std::int64_t value = 0;
    for (; i < field.size(); ++i) {
        if (!IsDigit(field[i]))
            return -1;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// The sequence number of columns 74 to 80 (the 7 bytes at `text`) when they hold blanks, then
// one to seven digits; -1 for anything else.
inline std::int32_t SevenColumnNumber(const char* text)
{
    return static_cast<std::int32_t>(BlanksThenDigits(std::string_view(text, kSequenceWidth)));
}

// Columns 1-72 of the card made of a short record's data (the record without its letter and
// number): the data padded with blanks. For a P record the 7 characters before the letter are
// its back pointer: written to columns 66-72, the data before them padded to 64 columns.
inline void ShortRecordColumns(std::string_view data, char letter, char* out)
{
    constexpr std::size_t kBack = kSequenceWidth;
    std::memset(out, ' ', kDataColumns);
    if (letter == 'P' && data.size() >= kBack && data.size() - kBack <= kParameterColumns) {
        std::memcpy(out, data.data(), data.size() - kBack);
        std::memcpy(out + kDataColumns - kBack, data.data() + data.size() - kBack, kBack);
        return;
    }
    std::memcpy(out, data.data(), std::min(data.size(), kDataColumns));
}

// Whether a line's section letter and number stand a few columns off column 73: its last 8
// characters a section letter and the number `next(section)` gives, in a line of more than 80
// columns with only blanks between column 73 and them, or of 73 to 79 columns with a blank
// before them. Then `card` gets the 80 columns of the card it is meant to be (the blanks before
// the letter dropped or added; no other character moves).
template <class Next> bool ShiftedLetterCard(std::string_view line, Next next, char* card)
{
    const std::size_t size = line.size();
    if (size <= kLetterOffset || size == kColumns)
        return false;
    const std::size_t at = size - 1 - kSequenceWidth;
    if (size > kColumns) {
        for (std::size_t i = kLetterOffset; i < at; ++i) {
            if (line[i] != ' ')
                return false;
        }
    } else if (line[at - 1] != ' ') {
        return false;
    }
    const std::size_t section = SectionIndex(line[at]);
    if (section == std::string_view::npos)
        return false;
    const std::int64_t number = BlanksThenDigits(line.substr(at + 1));
    if (number < 0 || number != next(section))
        return false;
    std::memset(card, ' ', kDataColumns);
    std::memcpy(card, line.data(), std::min(at, kDataColumns));
    std::memcpy(card + kLetterOffset, line.data() + at, 1 + kSequenceWidth);
    return true;
}

// `number` in decimal, padded on the left with `pad` to `width` columns (longer when it does not
// fit).
inline std::string ZeroPadded(std::uint64_t number, std::size_t width = kSequenceWidth,
                              char pad = '0')
{
    std::string digits = std::to_string(number);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), pad);
    return digits;
}

} // namespace engine::card

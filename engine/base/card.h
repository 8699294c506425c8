#pragma once

// The columns of an 80-column card, as 0-based offsets and widths: the data part in columns 1 to
// 72, the section letter in column 73, the sequence number in columns 74 to 80. A line shorter
// than 73 columns has no section letter.

#include <cstddef>

namespace engine::card {

inline constexpr std::size_t kDataColumns = 72;    // columns 1-72
inline constexpr std::size_t kLetterOffset = 72;   // column 73
inline constexpr std::size_t kSequenceOffset = 73; // columns 74-80
inline constexpr std::size_t kSequenceWidth = 7;
inline constexpr std::size_t kColumns = 80;

} // namespace engine::card

#pragma once

// Text and path helpers of the analysis. Texts are byte strings; positions count bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The character that separates folders in a path: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The text after the path's last folder separator; the whole path when it holds none, empty
// when the path ends with one.
std::string_view FileNameOfPath(std::string_view path);

// The text before the last occurrence of `mark`, searching from the end; empty when the mark
// does not occur.
std::string_view TextBeforeLast(std::string_view text, char mark);

// The stem from which the mended copy ("_Modi.igs") and the backup (".back") are named: the
// path up to the last "." of its file name. Only a dot inside the last path component counts,
// and not one that starts the name (".igs" has no extension); without such a dot the stem is
// the whole path. So the copy always lies in the input's own folder. On Windows "/" ends a
// folder name here as the backslash does (the system reads both), although FileNameOfPath
// knows only the backslash.
std::string_view CopyStemOfPath(std::string_view path);

// The text before the first character equal to `delimiter`; the whole text when there is none.
// A delimiter of other than one character equals no character.
std::string_view FieldBefore(std::string_view text, std::string_view delimiter);

// The text after the first character equal to `delimiter`; the whole text when there is none.
std::string_view FieldAfter(std::string_view text, std::string_view delimiter);

// The text without the space characters at its end (tabs stay).
std::string_view TrimTrailingSpaces(std::string_view text);

// Turns every second parameter delimiter after the first `skipCount` ones into a decimal point,
// starting with the one after the first delimiter that finds `toggle` set. `toggle` is carried
// in and out, so a pair split across two lines is still joined. The length does not change.
std::string MendDecimalCommas(std::string text, std::int16_t skipCount, bool& toggle,
                              std::string_view paramDelimiter);

// The same on `size` bytes in place. Answers the 1-based position of the first delimiter made
// a point, 0 when none was.
std::size_t MendDecimalCommasInPlace(char* text, std::size_t size, std::int16_t skipCount,
                                     bool& toggle, std::string_view paramDelimiter);

} // namespace engine

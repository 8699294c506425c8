#pragma once

// Comparisons of an output with its golden file that name the difference: the first line that
// differs, or, for JSON Lines, each value that differs by its JSON pointer
// ("line 2: /result/LineEnds: "CRLF" != "mixed""), instead of two whole texts.

#include <string>
#include <string_view>

namespace testing_support {

// Empty when the texts are the same bytes. Otherwise the number of the first line (from 1) that
// differs, with the golden line and the output's line ("(no line)" past the end of either), for
// example:
//   line 14 differs (golden, then output):
//     Section D = 42
//     Section D = 41
std::string TextDifference(std::string_view golden, std::string_view output);

// Empty when the texts are the same bytes. Otherwise, for each line that differs, every value
// that differs by its JSON pointer, the golden value first: `line 2: /result/LineEnds: "CRLF" !=
// "mixed"` (a key or element that only one side has shows "(none)" on the other side). A line
// whose values are the same but whose bytes are not (the order of keys, the form of a number)
// names the first column that differs; a line that is no JSON is compared as text.
std::string JsonLinesDifference(std::string_view golden, std::string_view output);

} // namespace testing_support

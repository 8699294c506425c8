#pragma once

// Helpers of the structure-check tests: lines handed to the checks as the scan hands them.

#include "engine/checks/structure_checks.h"
#include "engine/record/findings.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Findings print as "line 12 col 74 sequence-number/0 {"4", "3"}" in test failures.
void PrintTo(const Finding& finding, std::ostream* out);

namespace testing {

// How much a caller tells the checks of a line beside its first 80 bytes and its length:
// `Full`, what the scan knows (the column of the first control character anywhere in the line,
// the number of columns 74-80 when they are blanks then digits); `Plain`, the least (no number,
// control characters only beyond column 80), so that the checks read the line themselves.
enum class Told
{
    Full,
    Plain,
};

LineFacts FactsOf(std::uint64_t number, std::string_view line, Told told = Told::Full);

// Feeds the lines to the checks as the scan does: in order, numbered from `firstLine` on, the
// delimiters of the Global section set at the first D line after G lines (the G data parts
// joined without their trailing blanks and parsed), then Finish.
void FeedLines(StructureChecks& checks, const std::vector<std::string>& lines, bool readToEnd,
               Told told = Told::Full, std::uint64_t firstLine = 1);

// Every finding of the lines (all kept).
std::vector<Finding> CheckLines(const std::vector<std::string>& lines, bool readToEnd = true,
                                Told told = Told::Full, std::uint64_t firstLine = 1);

// The lines of a file's bytes: ended by CR or CR LF; by LF when the file holds no CR.
std::vector<std::string> SplitLines(std::string_view bytes);

} // namespace testing
} // namespace engine

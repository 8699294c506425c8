#pragma once

// Helpers of the structure-check tests: lines handed to the checks as the scan hands them.

#include "engine/findings.h"
#include "engine/structure_checks.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Findings print as "line 12 col 74 sequence-number/0 {"4", "3"}" in test failures.
void PrintTo(const Finding& finding, std::ostream* out);

namespace testing {

// What the scan tells the checks of a line: its first 80 bytes, its length, and the column of
// its first byte below 32 or 127 beyond column 80.
LineFacts FactsOf(std::uint64_t number, std::string_view line);

// Feeds the lines to the checks as the scan does: in order, the delimiters of the Global
// section set at the first D line after G lines (the G data parts joined without their
// trailing blanks and parsed), then Finish.
void FeedLines(StructureChecks& checks, const std::vector<std::string>& lines, bool readToEnd);

// Every finding of the lines (all kept).
std::vector<Finding> CheckLines(const std::vector<std::string>& lines, bool readToEnd = true);

// The lines of a file's bytes: ended by CR or CR LF; by LF when the file holds no CR.
std::vector<std::string> SplitLines(std::string_view bytes);

} // namespace testing
} // namespace engine

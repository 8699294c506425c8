#pragma once

// Findings as the user reads them: the message text of a finding's code (and case) in the
// user's language, filled with the finding's values.

#include "engine/record/findings.h"
#include "ui_text/language.h"
#include "ui_text/texts.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ui_text {

// Text numbers of the findings: 3000 + the code's index for each code's usual case, the
// other cases from 3110 on; "Findings", "Line %1: %2" and "%1 (%2)".
inline constexpr std::int32_t kFirstFindingText = 3000;
inline constexpr std::int32_t kFindingsTitleText = 3100;
inline constexpr std::int32_t kFindingLineText = 3101;
inline constexpr std::int32_t kCountedNodeText = 3102;
// A code's node under "Findings": "%1 (%2): %3", its label, its identifier and its count.
inline constexpr std::int32_t kFindingCodeNodeText = 3103;
// The short label of each code, 3200 + the code's index ("Terminate line counts").
inline constexpr std::int32_t kFirstCodeLabelText = 3200;

// The repairs: the title of their node, and the message of each code's usual repair from 3300
// on (3300 + the code's index), its other cases from 3400 on.
inline constexpr std::int32_t kRepairsTitleText = 3104;
inline constexpr std::int32_t kFirstRepairText = 3300;

// The number of the message text of a repair of `code` (a finding's code) and case.
std::int32_t RepairTextNumber(engine::FindingCode code, engine::FindingDetail detail);

// A repair's message in `language`, e.g. "P pointer 13 → 12, from the back pointers of P lines
// 12 to 13"; the code's identifier when the table lacks the text.
std::string FormatRepair(const engine::Finding& repair, Language language);

// The number of the message text of a code and one of its cases. A case that the code does not
// have gives the code's usual text.
std::int32_t FindingTextNumber(engine::FindingCode code, engine::FindingDetail detail);

// The finding's message in `language`, e.g. "T line counts 12 D lines; the file has 14".
// Should the table lack the text (a damaged table), the code's identifier stands in for it.
std::string FormatFinding(const engine::Finding& finding, Language language);

// A kept finding as the tree shows it: "Line 14: " and the message; the message alone for a
// finding about the whole file (line 0).
std::string FormatFindingLine(const engine::Finding& finding, Language language);

} // namespace ui_text

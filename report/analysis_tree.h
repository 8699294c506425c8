#pragma once

// The analysis tree as a list of nodes: what the desktop program's tree view shows and the
// console checker prints. No widgets here.

#include "engine/record/analysis.h"
#include "engine/record/findings.h"
#include "report/texts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// Images of the tree's image list.
enum class NodeImage
{
    None = 0,
    File = 1,    // the top node
    Group = 2,   // Start lines, Global section, section lines, entities
    Text = 3,    // the full path and the Terminate line
    NoFault = 4, // the fault group when the error total is 0
    Faults = 5,  // the fault group when the error total is not 0
};

// Where a finding's node points in the file, and what it says.
struct FindingPlace
{
    std::uint64_t Line = 0;   // 1 for the first line read; 0 for the whole file
    std::uint32_t Column = 0; // 1-based; 0 when no column helps
    std::string Code;         // the code's stable identifier ("line-too-long")
    std::string Message;      // the message in the user's language, UTF-8

    bool operator==(const FindingPlace&) const = default;
};

// One node. Texts are UTF-8: file bytes are taken as Latin-1 (byte n is code point n).
struct TreeNode
{
    std::string Key;
    std::string ParentKey; // empty for a top-level node
    std::string Text;
    NodeImage Image = NodeImage::None;
    // Set on the nodes of findings ("Line 14: ...") and on the line where the scan stopped.
    std::optional<FindingPlace> Finding = std::nullopt;

    bool operator==(const TreeNode&) const = default;
};

// The last child of a code's findings when more were found than kept: "… and %1 more".
inline constexpr std::int32_t kMoreFindingsText = 9111;

// The nodes of the tree for a record, in the order they are added: under the top node (the
// file's name) the full path, the Start lines, sixteen Global-section lines, the line counts of
// the five sections with the Terminate line, the entities by type, and the faults by kind from
// `state.ErrorTally` (labels and `EntityNames` as `state` holds them). A node whose text can't
// be had is left out; the view drops the children of a node that is missing.
//
// With `findings`, the kept findings of the tally's faults stand under their slot's node
// ("Line 14: ..."), and after the tally a "Findings" node (text 3100) holds one node per other
// code that was found, "label (code): count" (the label in the user's language), with its kept
// findings under it. When a code has more findings than were kept, a last node under them says
// how many more ("… and 2209 more", text 9111). `wording` gives a finding's message in the
// user's language. The nodes of findings, and the line where the scan stopped, carry their
// FindingPlace.
//
// With `repairs` (the changes a repairing scan made in the mended copy), a "Repairs" node (text
// 3104) after "Findings" holds one node per kept repair, "Line 14: ..." worded by
// `repairWording`, in file order, then "… and N more" when more were made than kept. Their
// FindingPlace carries the repair's code ("repaired-directory-pointer").
using FindingWording = std::function<std::string(const engine::Finding&)>;
std::vector<TreeNode>
BuildAnalysisTree(const engine::AnalysisResult& result, const engine::AnalysisState& state,
                  const TextLookup& loadText, const engine::FindingList* findings = nullptr,
                  const FindingWording& wording = {}, const engine::FindingList* repairs = nullptr,
                  const FindingWording& repairWording = {});

// The nodes of one parent's kept findings (or repairs), left out of a tree built for writing
// (BuildAnalysisOutline) and made one at a time: `Each` calls `write` with the text of each node
// in order, as BuildAnalysisTree would have added them.
struct DeferredNodes
{
    std::string Key; // of the node with an empty text that stands in their place
    std::function<void(const std::function<void(const std::string& text)>& write)> Each;
};

// BuildAnalysisTree without the nodes of kept findings and repairs: where the nodes of one
// parent's kept findings would be, one node with an empty text stands in their place, its key
// naming them in `deferred`. The functions of `deferred` refer to `findings`, `repairs`,
// `loadText` and the wordings, which must outlive them. For a writer that makes those nodes as
// it writes them, so that millions of findings never stand in memory as nodes at once.
std::vector<TreeNode>
BuildAnalysisOutline(const engine::AnalysisResult& result, const engine::AnalysisState& state,
                     const TextLookup& loadText, const engine::FindingList* findings,
                     const FindingWording& wording, const engine::FindingList* repairs,
                     const FindingWording& repairWording, std::vector<DeferredNodes>& deferred);

// The stable code of a repair: "repaired-" and the code of the finding it mends.
std::string RepairCode(engine::FindingCode code);

// The number of repairs made, kept or not.
std::uint64_t RepairCount(const engine::FindingList& repairs);

// What a repair changed, as JSON's "old" and "new" give it: the field's text before and after,
// each empty when the repair has none to show (lines that changed places, a T line added, TABs
// made blanks show what they can).
struct RepairChange
{
    std::optional<std::string> Old;
    std::optional<std::string> New;
};
RepairChange ChangeOf(const engine::Finding& repair);

// Words repairs with the texts of `loadText` (the repair's message filled with its values); the
// repair's code when the table lacks the text.
FindingWording WordRepairsWith(TextLookup loadText);

// The tally slot whose faults give findings of `code`; nothing for the codes outside the tally.
std::optional<engine::ErrorSlot> SlotOfFinding(engine::FindingCode code);

// Words findings with the texts of `loadText` (the code's message filled with its values, file
// bytes taken as Latin-1); the code's identifier when the table lacks the text.
FindingWording WordFindingsWith(TextLookup loadText);

// The number of errors of the file's structure: the error findings outside the tally.
std::int32_t StructureErrorCount(const engine::FindingList& findings);

// One Global-section line: the description cut or padded with spaces (at most 48) to `Length`
// characters, " : ", then the value.
std::string FormatParam(std::string_view Texte, std::string_view valeur, std::int16_t Length);

// A number in the general format: up to 15 significant digits, "." as decimal point, no
// trailing zeros, exponent form (1E+20, 1.5E-07) for very large or small values.
std::string GeneralNumber(double value);

// File bytes as UTF-8, one character per byte (Latin-1).
std::string Latin1ToUtf8(std::string_view bytes);

} // namespace report

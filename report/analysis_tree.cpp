/*
 * Turns a scan's result and tally, plus optional findings and repairs, into a flat list of tree
 * nodes, each naming its parent by key. A local Builder collects the nodes and adds one only when
 * its numbered text exists. BuildTree adds, in order, the file, the Start lines, the Global and
 * count groups, the Global values, the entities, the tally, the findings and the repairs.
 * BuildAnalysisOutline also hands findings and repairs back as deferred writers under one
 * placeholder node instead of one node each. Helpers convert Latin-1 to UTF-8, pad descriptions to
 * a column and format doubles.
 */
#include "report/analysis_tree.h"

#include "report/problem_text.h"
#include "ui_text/finding_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace report {

namespace {

// Characters of a UTF-8 text (the string table's texts hold accents).
std::size_t Utf8Length(std::string_view text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per
    // character in valid UTF-8. A two-byte accented letter therefore counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Cuts before the lead byte of the character with zero-based index `characters`; a text
        // with no more characters than that comes back whole. E.g. 3 characters of "abcd": the
        // lead bytes at 0, 1 and 2 raise seen to 3, then index 3 matches and the result is "abc".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters)
            return text.substr(0, i);
    }
    return text;
}

// The texts of the tree's fixed nodes, by number in the string table.
constexpr std::int32_t kStartGroupText = 601;     // "Start section"
constexpr std::int32_t kLineCountGroupText = 602; // the section line counts
constexpr std::int32_t kFirstLineCountText = 603; // S, G, D, P, T: 603 to 607
constexpr std::int32_t kTerminateLineText = 608;  // the Terminate line
// Global values use 700 + k for parameter k, e.g. 713 for the model scale.
constexpr std::int32_t kGlobalGroupText = 700;    // and 700 + k for the Global value k
constexpr std::int32_t kNoFaultText = 999;        // the tally when it is empty
constexpr std::int32_t kFaultsText = 1000;        // the tally, and 1000 + slot for its labels
constexpr std::int32_t kEntityGroupText = 1999;   // the entities by type

// The ShowAnalysisTree description column is 32 characters wide.
constexpr std::int16_t kDescriptionWidth = 32;
// Padding is capped at 48 spaces, whatever width a caller passes.
constexpr std::size_t kMaxPadding = 48;

// Collects nodes in the order they are added. It holds the lookup by reference, so it must not
// outlive the TextLookup it was built with.
class Builder
{
  public:
    explicit Builder(const TextLookup& loadText) : m_loadText(loadText) {}

    void Add(std::string key, std::string parent, std::string text,
             NodeImage image = NodeImage::None, std::optional<FindingPlace> finding = std::nullopt)
    {
        m_nodes.push_back(
            {std::move(key), std::move(parent), std::move(text), image, std::move(finding)});
    }

    // Adds the node when the text exists; `make` builds the node's text from the table's.
    template <typename Make>
    void AddWithText(std::int32_t number, std::string key, std::string parent, NodeImage image,
                     Make make)
    {
        // When the text is missing, no node is added and `make` is not called.
        if (auto text = m_loadText(number))
            Add(std::move(key), std::move(parent), make(*text), image);
    }

    // Call once, at the end: the nodes are moved out.
    std::vector<TreeNode> Take() { return std::move(m_nodes); }

  private:
    const TextLookup& m_loadText;
    std::vector<TreeNode> m_nodes;
};

std::string Number(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A Latin-1 byte is the code point of the same value: bytes below 0x80 are copied, and
        // others become 110000xx 10xxxxxx. E.g. 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Fits the description to Length characters, cutting longer text and padding shorter text with
// spaces, then appends " : " and the value. A negative width counts as 0. E.g. "Units" at width 8
// gets 3 spaces, giving "Units    : mm".
std::string FormatParam(std::string_view Texte, std::string_view valeur, std::int16_t Length)
{
    const std::size_t width = Length < 0 ? 0 : static_cast<std::size_t>(Length);
    const std::size_t length = Utf8Length(Texte);
    std::string line;
    if (width < length) {
        line = Utf8Prefix(Texte, width);
    } else {
        line = Texte;
        line.append(std::min(width - length, kMaxPadding), ' ');
    }
    line += " : ";
    line += valeur;
    return line;
}

// Formats a double with at most 15 significant digits and no trailing zeros. Exponents from -4 to
// 14 use plain notation, and others use d.dddE+xx. Zero gives "0", and non-finite values give
// "NaN", "Inf" or "-Inf".
std::string GeneralNumber(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0" : (std::isnan(value) ? "NaN" : (value > 0 ? "Inf" : "-Inf"));
    // Round to 15 significant digits first, then choose the notation.
    char buffer[64];
    // Scientific notation with 14 decimals gives 15 significant digits and does the rounding, e.g.
    // 0.25 becomes "2.50000000000000e-01".
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = text.find('e');
    int exponent = 0;
    // Skips the "e" and any "+", but keeps a "-" so from_chars reads a negative exponent.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    const bool negative = text[0] == '-';
    std::string digits;
    // Keeps only the mantissa's digits, dropping the sign and the point.
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    // Drops trailing zeros but keeps one digit, e.g. "250000000000000" becomes "25".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // E.g. 1e20 has digits "1" and exponent 20, so it gives "1E+20". The exponent is padded to two
    // digits, so 1e-5 gives "1E-05".
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        out += (magnitude.size() < 2 ? "0" : "") + magnitude;
    } else if (exponent < 0) {
        // E.g. 0.0025 has exponent -3, so two zeros follow "0.", then "25": "0.0025".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // E.g. 1500 has digits "15" and exponent 3, so 4 integer digits and "1500". For 3.75, "3"
        // then "." then "75".
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits)
            out += digits + std::string(integerDigits - digits.size(), '0');
        else
            out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    return out;
}

namespace {

// "Line 14: message" (text 3101 with its two values), the message alone for the whole file.
std::string FindingLine(const engine::Finding& finding, const TextLookup& loadText,
                        const FindingWording& wording)
{
    // Without a wording, the finding's stable code name stands as its message.
    std::string message = wording ? wording(finding) : std::string(engine::CodeName(finding.Code));
    if (finding.Line == 0)
        return message;
    // Falls back to the English form when there is no lookup or text 3101 is missing.
    const std::string text =
        loadText ? loadText(ui_text::kFindingLineText).value_or("Line %1: %2") : "Line %1: %2";
    return ui_text::FillPlaceholders(text,
                                     {Number(static_cast<std::int64_t>(finding.Line)), message});
}

// A code's node under "Findings": its label in the user's language, the stable code beside it,
// and its count ("Terminate line counts (terminate-count): 2"); "code (count)" when the table
// lacks the texts.
std::string CodeNodeText(engine::FindingCode code, std::uint64_t count, const TextLookup& loadText)
{
    const std::string name(engine::CodeName(code));
    const std::string counted = Number(static_cast<std::int64_t>(count));
    // Both the form and the code's label must exist; the label's number is kFirstCodeLabelText
    // plus the code's index.
    const auto form = loadText ? loadText(ui_text::kFindingCodeNodeText) : std::nullopt;
    const auto label = loadText ? loadText(ui_text::kFirstCodeLabelText +
                                           static_cast<std::int32_t>(engine::IndexOf(code)))
                                : std::nullopt;
    if (!form || !label)
        return name + " (" + counted + ")";
    const std::string values[] = {*label, name, counted};
    return ui_text::FillPlaceholders(*form, values);
}

std::string MessageOf(const engine::Finding& finding, const FindingWording& wording)
{
    return wording ? wording(finding) : std::string(engine::CodeName(finding.Code));
}

FindingPlace PlaceOf(const engine::Finding& finding, const FindingWording& wording)
{
    return {finding.Line, finding.Column, std::string(engine::CodeName(finding.Code)),
            MessageOf(finding, wording)};
}

// "… and 2209 more" (text 9111).
std::string MoreText(std::uint64_t more, const TextLookup& loadText)
{
    // Same fallback as FindingLine: no lookup or no text gives the English form.
    const std::string form = loadText
                                 ? loadText(kMoreFindingsText).value_or("\xE2\x80\xA6 and %1 more")
                                 : "\xE2\x80\xA6 and %1 more";
    const std::string values[] = {Number(static_cast<std::int64_t>(more))};
    return ui_text::FillPlaceholders(form, values);
}

void AddFindingNodes(Builder& b, const engine::FindingList& findings, const TextLookup& loadText,
                     const FindingWording& wording, const std::string& top,
                     std::vector<DeferredNodes>* deferred)
{
    bool groupAdded = false;
    // Codes are walked in index order, so the tree lists them in that order whatever order they
    // were found in.
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
        const auto code = static_cast<engine::FindingCode>(index);
        const std::uint64_t count = findings.Count(code);
        if (count == 0)
            continue;
        const auto kept = findings.Kept(code);
        std::string parent;
        // A code with a tally slot goes under the key "ErreurDectee_" + slot, the key AddTally
        // gives that slot's node. Every other code goes under a "Findings" group, added once at
        // the first such code.
        if (const auto slot = SlotOfFinding(code)) {
            // Under the tally's own node; the stop has its line there already.
            if (*slot == engine::ErrorSlot::ScanStopped)
                continue;
            parent = "ErreurDectee_" + Number(static_cast<std::int64_t>(*slot));
        } else {
            if (!groupAdded) {
                // The fault image when a finding is an error, as the exit status counts it.
                b.AddWithText(ui_text::kFindingsTitleText, "Findings", top,
                              StructureErrorCount(findings) != 0 ? NodeImage::Faults
                                                                 : NodeImage::Group,
                              [](const std::string& t) { return t; });
                groupAdded = true;
            }
            parent = "Findings_" + std::string(engine::CodeName(code));
            b.Add(parent, "Findings", CodeNodeText(code, count, loadText));
        }
        // In outline mode, one empty node stands for all kept findings of the code. The writer
        // captures `kept` by value but loadText and wording by reference, so those two must
        // outlive the deferred writers.
        if (deferred && !kept.empty()) {
            const std::string key = parent + "_Kept";
            b.Add(key, parent, {});
            deferred->push_back({key, [kept, &loadText, &wording](const auto& write) {
                                     for (const engine::Finding& finding : kept)
                                         write(FindingLine(finding, loadText, wording));
                                 }});
        } else {
            // Otherwise each kept finding gets its own node, keyed parent + "_1", "_2", and so on,
            // with its place.
            std::int64_t number = 0;
            for (const engine::Finding& finding : kept)
                b.Add(parent + "_" + Number(++number), parent,
                      FindingLine(finding, loadText, wording), NodeImage::None,
                      PlaceOf(finding, wording));
        }
        // Counted findings that were not kept are summed into one node, e.g. a count of 2215 with
        // 6 kept gives a node for 2209 more.
        if (count > kept.size())
            b.Add(parent + "_More", parent, MoreText(count - kept.size(), loadText));
    }
}

// "Repairs" after "Findings": one node per kept repair, in file order.
void AddRepairNodes(Builder& b, const engine::FindingList& repairs, const TextLookup& loadText,
                    const FindingWording& wording, const std::string& top,
                    std::vector<DeferredNodes>* deferred)
{
    // The group appears only when at least one repair was counted.
    const std::uint64_t count = RepairCount(repairs);
    if (count == 0)
        return;
    b.AddWithText(ui_text::kRepairsTitleText, "Repairs", top, NodeImage::Group,
                  [](const std::string& t) { return t; });
    const std::size_t kept = repairs.KeptTotal();
    if (deferred && kept > 0) {
        b.Add("Repairs_Kept", "Repairs", {});
        // This writer holds the repair list itself by reference, so `repairs` must also outlive
        // the deferred writers.
        deferred->push_back({"Repairs_Kept", [&repairs, &loadText, &wording](const auto& write) {
                                 repairs.ForEach([&](const engine::Finding& repair) {
                                     write(FindingLine(repair, loadText, wording));
                                 });
                             }});
    } else {
        std::int64_t number = 0;
        repairs.ForEach([&](const engine::Finding& repair) {
            FindingPlace place = PlaceOf(repair, wording);
            // The place's code gets the "repaired-" prefix, which tells a repair apart from a
            // finding of the same code.
            place.Code = RepairCode(repair.Code);
            b.Add("Repairs_" + Number(++number), "Repairs", FindingLine(repair, loadText, wording),
                  NodeImage::None, std::move(place));
        });
    }
    if (count > kept)
        b.Add("Repairs_More", "Repairs", MoreText(count - kept, loadText));
}

} // namespace

// E.g. code name "X" gives "repaired-X".
std::string RepairCode(engine::FindingCode code)
{
    return "repaired-" + std::string(engine::CodeName(code));
}

// Sums every code's count, kept or not, so it can exceed KeptTotal; the excess becomes the "more"
// node.
std::uint64_t RepairCount(const engine::FindingList& repairs)
{
    std::uint64_t count = 0;
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index)
        count += repairs.Count(static_cast<engine::FindingCode>(index));
    return count;
}

// Picks a repair's pair of values by code, each decoded from Latin-1. Most listed codes use their
// first two values, TerminateMissing fills only the second, ControlCharacter is always a tab and a
// space, and other codes give an empty change.
RepairChange ChangeOf(const engine::Finding& repair)
{
    using engine::FindingCode;
    // An index past the repair's values gives nothing instead of reading out of range.
    const auto value = [&](std::size_t i) -> std::optional<std::string> {
        if (i < repair.Values.size())
            return Latin1ToUtf8(repair.Values[i]);
        return std::nullopt;
    };
    switch (repair.Code) {
    case FindingCode::SequenceNumber:
        // A sequence repair that moved lines gives an empty change.
        if (repair.Detail == engine::FindingDetail::MovedLines)
            return {};
        return {value(0), value(1)};
    case FindingCode::TerminateCount:
    case FindingCode::DirectoryPointer:
    case FindingCode::ParameterBackPointer:
    case FindingCode::DirectoryType:
    case FindingCode::ParameterType:
    case FindingCode::GlobalHollerith:
        return {value(0), value(1)};
    case FindingCode::TerminateMissing:
        return {std::nullopt, value(0)};
    case FindingCode::ControlCharacter:
        return {std::string("\t"), std::string(" ")};
    case FindingCode::NoSectionLetter: {
        // The record's letter and number, now in columns 73-80.
        const auto letter = value(0);
        const auto number = value(1);
        // Both parts are needed, joined by one space, e.g. "S" and "0000001" give "S 0000001".
        if (letter && number)
            return {std::nullopt, *letter + " " + *number};
        return {};
    }
    default:
        return {};
    }
}

FindingWording WordRepairsWith(TextLookup loadText)
{
    // The lookup is moved into the returned function, which owns it. Values are decoded to UTF-8
    // before they fill the text.
    return [loadText = std::move(loadText)](const engine::Finding& repair) {
        std::vector<std::string> values;
        values.reserve(repair.Values.size());
        for (const auto& value : repair.Values)
            values.push_back(Latin1ToUtf8(value));
        const auto text = loadText ? loadText(ui_text::RepairTextNumber(repair.Code, repair.Detail))
                                   : std::nullopt;
        // A missing text falls back to RepairCode's form.
        return text ? ui_text::FillPlaceholders(*text, values) : RepairCode(repair.Code);
    };
}

namespace {

// The line where the scan stopped, with its reason as the node shows it, and the column of the
// stop's finding when it was kept.
FindingPlace StopPlace(const engine::AnalysisResult& r, const std::string& reason,
                       const engine::FindingList* findings)
{
    // The column stays 0 unless a kept ScanStopped finding lies on the stop line; when several do,
    // the last one's column is used.
    FindingPlace place{r.StoppedAtLine, 0,
                       std::string(engine::CodeName(engine::FindingCode::ScanStopped)), reason};
    if (findings) {
        for (const auto& finding : findings->Kept(engine::FindingCode::ScanStopped)) {
            if (finding.Line == r.StoppedAtLine)
                place.Column = finding.Column;
        }
    }
    return place;
}

} // namespace

FindingWording WordFindingsWith(TextLookup loadText)
{
    return [loadText = std::move(loadText)](const engine::Finding& finding) {
        std::vector<std::string> values;
        values.reserve(finding.Values.size());
        for (const auto& value : finding.Values)
            values.push_back(Latin1ToUtf8(value));
        const auto text = loadText
                              ? loadText(ui_text::FindingTextNumber(finding.Code, finding.Detail))
                              : std::nullopt;
        // A missing text falls back to the stable code name.
        return text ? ui_text::FillPlaceholders(*text, values)
                    : std::string(engine::CodeName(finding.Code));
    };
}

std::int32_t StructureErrorCount(const engine::FindingList& findings)
{
    std::int32_t count = 0;
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
        const auto code = static_cast<engine::FindingCode>(index);
        // Counts only codes without a tally slot and of Error severity; slotted codes are already
        // in the tally.
        if (SlotOfFinding(code) || engine::SeverityOf(code) != engine::Severity::Error)
            continue;
        const std::uint64_t n = findings.Count(code);
        // Adds at most what is left below INT32_MAX, so the total saturates instead of
        // overflowing.
        const auto room =
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() - count);
        count += static_cast<std::int32_t>(std::min(n, room));
    }
    return count;
}

std::optional<engine::ErrorSlot> SlotOfFinding(engine::FindingCode code)
{
    using engine::ErrorSlot;
    using engine::FindingCode;
    switch (code) {
    case FindingCode::NoSectionLetter:
        return ErrorSlot::MissingLine;
    case FindingCode::LineTooLong:
        return ErrorSlot::LineTooLong;
    case FindingCode::EntityTypeUnknown:
        return ErrorSlot::EntityTypeUnknown;
    case FindingCode::GlobalParameterCount:
        return ErrorSlot::GlobalParameterCount;
    case FindingCode::ScanStopped:
        return ErrorSlot::ScanStopped;
    default:
        return std::nullopt;
    }
}

namespace {

// The Start lines under their group.
void AddStartLines(Builder& b, const engine::AnalysisResult& r, const std::string& top)
{
    // The group and its lines appear only when the Start line count is not zero, and the lines are
    // keyed from 1.
    if (r.SLineCount != 0) {
        b.AddWithText(kStartGroupText, "SectionS", top, NodeImage::Group,
                      [](const std::string& t) { return t; });
        for (std::size_t i = 0; i < r.SLines.size(); ++i)
            b.Add("SectionS_" + Number(static_cast<std::int64_t>(i) + 1), "SectionS",
                  Latin1ToUtf8(r.SLines[i]));
    }
}

// The groups of the Global section, the section lines with their counts and the Terminate
// line, and the entities.
void AddGroupsAndCounts(Builder& b, const engine::AnalysisResult& r, const std::string& top)
{
    const auto same = [](const std::string& t) { return t; };
    b.AddWithText(kGlobalGroupText, "GlobalSection", top, NodeImage::Group, same);
    b.AddWithText(kLineCountGroupText, "LigneSection", top, NodeImage::Group, same);
    // Counts and keys run in S, G, D, P, T order, matching texts 603 to 607.
    const std::int32_t counts[] = {r.SLineCount, r.GLineCount, r.DLineCount, r.PLineCount,
                                   r.TLineCount};
    const char* const countKeys[] = {"LigneSectionS", "LigneSectionG", "LigneSectionD",
                                     "LigneSectionP", "LigneSectionT"};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto count = counts[i];
        b.AddWithText(kFirstLineCountText + static_cast<std::int32_t>(i), countKeys[i],
                      "LigneSection", NodeImage::None,
                      [count](const std::string& t) { return t + " = " + Number(count); });
    }
    // The Terminate line's node shows the label, then the decoded line in parentheses.
    b.AddWithText(kTerminateLineText, "Validation", "LigneSection", NodeImage::Text,
                  [&](const std::string& t) { return t + " ( " + Latin1ToUtf8(r.TLine) + " )"; });
    b.AddWithText(kEntityGroupText, "Entity", top, NodeImage::Group, same);
}

// The sixteen Global-section lines.
void AddGlobalValues(Builder& b, const engine::AnalysisResult& r)
{
    const auto& g = r.GlobalInfo;
    // Global parameter numbers with their values. Parameter 13 has no string: its text comes from
    // ModelScale through GeneralNumber.
    const std::pair<int, std::string> globals[] = {
        {1, g.ParamDelimiterChar}, {2, g.RecordDelimiterChar},
        {3, g.SenderProductId},    {4, g.IgesFileName},
        {5, g.NativeSystemId},     {6, g.PreprocessorVersion},
        {12, g.ReceiverProductId}, {13, ""},
        {15, g.UnitsName},         {18, g.CreationDate},
        {21, g.AuthorName},        {22, g.AuthorOrganization},
        {25, g.ModifiedDate},      {26, g.ApplicationProtocol},
        {27, g.VersionText},       {28, g.DraftingStandardText},
    };
    for (const auto& [k, value] : globals) {
        // `shown` is captured by reference, which holds because AddWithText calls `make` before
        // this iteration ends.
        const std::string shown = k == 13 ? GeneralNumber(g.ModelScale) : Latin1ToUtf8(value);
        b.AddWithText(
            kGlobalGroupText + k, "GlobalSection_" + Number(k), "GlobalSection", NodeImage::None,
            [&shown](const std::string& t) { return FormatParam(t, shown, kDescriptionWidth); });
    }
}

// The entities found, by type.
void AddEntityCounts(Builder& b, const engine::AnalysisResult& r,
                     const engine::AnalysisState& state)
{
    // Type 0 is skipped, and so is any type with no entity. A node reads e.g. "( Type 5 ) name
    // (3)".
    for (int t = 1; t < engine::kEntityTypeCount; ++t) {
        const auto count = r.EntityCounts[static_cast<std::size_t>(t)];
        if (count == 0)
            continue;
        b.Add("Entity_" + Number(t), "Entity",
              "( Type " + Number(t) + " ) " + state.EntityNames[static_cast<std::size_t>(t)] +
                  " (" + Number(count) + ")");
    }
}

// The faults of the tally by kind, with the line where the scan stopped.
void AddTally(Builder& b, const engine::AnalysisResult& r, const engine::AnalysisState& state,
              const TextLookup& loadText, const engine::FindingList* findings,
              const std::string& top)
{
    const auto same = [](const std::string& t) { return t; };
    // The group's text and image both depend on whether the tally total is zero, and slot nodes
    // are added only when it is not.
    const auto total = state.ErrorTotal();
    b.AddWithText(total == 0 ? kNoFaultText : kFaultsText, "ErreurDectee", top,
                  total == 0 ? NodeImage::NoFault : NodeImage::Faults, same);
    if (total != 0) {
        // Slots from 1 on; each shown slot reads "found label (corrected)", e.g. "2 label (1)".
        for (std::size_t j = 1; j < state.ErrorTally.size(); ++j) {
            const auto& cell = state.ErrorTally[j];
            if (cell.Found == 0)
                continue;
            const std::string key = "ErreurDectee_" + Number(static_cast<std::int64_t>(j));
            b.Add(key, "ErreurDectee",
                  Number(cell.Found) + " " + cell.Label + " (" + Number(cell.Corrected) + ")");
            // Only the scan-stopped slot gets a child, holding the stop line and its reason. That
            // is why AddFindingNodes leaves out ScanStopped findings.
            if (static_cast<engine::ErrorSlot>(j) == engine::ErrorSlot::ScanStopped &&
                r.StoppedAtLine != 0) {
                // "Line 7: sequence number out of range", in the user's language.
                const std::string reason = ProblemText(r.Stop, loadText);
                const std::string text = TextOr(loadText, ui_text::kFindingLineText, "Line %1: %2");
                b.Add(key + "_Line", key,
                      ui_text::FillPlaceholders(text, {Number(r.StoppedAtLine), reason}),
                      NodeImage::None, StopPlace(r, reason, findings));
            }
        }
    }
}

std::vector<TreeNode> BuildTree(const engine::AnalysisResult& r, const engine::AnalysisState& state,
                                const TextLookup& loadText, const engine::FindingList* findings,
                                const FindingWording& wording, const engine::FindingList* repairs,
                                const FindingWording& repairWording,
                                std::vector<DeferredNodes>* deferred)
{
    Builder b(loadText);
    // Root key; the top-level groups name it as their parent.
    const std::string top = "BREVANTIX";
    b.Add(top, "", r.FileName, NodeImage::File);
    b.Add("Nom_Complet", top, r.FullPath, NodeImage::Text);
    AddStartLines(b, r, top);
    AddGroupsAndCounts(b, r, top);
    AddGlobalValues(b, r);
    AddEntityCounts(b, r, state);
    AddTally(b, r, state, loadText, findings, top);
    // Findings and repairs are added only when given, and after every other node.
    if (findings)
        AddFindingNodes(b, *findings, loadText, wording, top, deferred);
    if (repairs)
        AddRepairNodes(b, *repairs, loadText, repairWording, top, deferred);
    return b.Take();
}

} // namespace

std::vector<TreeNode>
BuildAnalysisTree(const engine::AnalysisResult& result, const engine::AnalysisState& state,
                  const TextLookup& loadText, const engine::FindingList* findings,
                  const FindingWording& wording, const engine::FindingList* repairs,
                  const FindingWording& repairWording)
{
    // With no deferred list, every kept finding and repair becomes its own node with a place.
    return BuildTree(result, state, loadText, findings, wording, repairs, repairWording, nullptr);
}

std::vector<TreeNode>
BuildAnalysisOutline(const engine::AnalysisResult& result, const engine::AnalysisState& state,
                     const TextLookup& loadText, const engine::FindingList* findings,
                     const FindingWording& wording, const engine::FindingList* repairs,
                     const FindingWording& repairWording, std::vector<DeferredNodes>& deferred)
{
    // Kept findings and repairs are left to the collected writers, which refer to the arguments
    // passed here.
    return BuildTree(result, state, loadText, findings, wording, repairs, repairWording, &deferred);
}

} // namespace report

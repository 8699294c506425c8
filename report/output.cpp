/*
 * Renders an analysis as an indented text tree and a file's check as one compact JSON line, with
 * the byte helpers both need. For the tree, LayOut places nodes under their parents by key, and
 * WriteSubtree walks each root depth first, splicing in deferred runs. Every line is passed
 * through VisibleText. For the JSON, WriteJsonLine streams members through JsonObjectWriter, so
 * findings and repairs are written one by one while the output matches what Dump would give for
 * the whole object. Names that are not UTF-8 get their exact bytes in base64 beside them.
 */
#include "report/output.h"

#include "report/problem_text.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace report {

namespace {

using Json = nlohmann::ordered_json;

// Two spaces per level, so a node at depth 2 is indented by 4.
constexpr std::size_t kIndentPerLevel = 2;

// A node of the input, with the indexes (into the same placed vector) of its kept children in
// input order.
struct PlacedNode
{
    const TreeNode* Node = nullptr;
    std::vector<std::size_t> Children;
};

// Writes the line of each node of the subtree at `at` through `line`; in place of a node that
// stands for deferred nodes, the lines of those.
void WriteSubtree(const std::vector<PlacedNode>& placed, std::size_t at, std::size_t depth,
                  const std::unordered_map<std::string_view, const DeferredNodes*>& deferred,
                  const std::function<void(std::size_t depth, const std::string& text)>& line)
{
    // A node whose key names a deferred run writes that run's lines at its own depth instead of
    // its own text. Its children are not visited.
    const TreeNode& node = *placed[at].Node;
    if (const auto run = deferred.find(node.Key); run != deferred.end()) {
        run->second->Each([&](const std::string& text) { line(depth, text); });
        return;
    }
    line(depth, node.Text);
    // Depth first, so a subtree's lines all come before those of its next sibling.
    for (const std::size_t child : placed[at].Children)
        WriteSubtree(placed, child, depth + 1, deferred, line);
}

// The nodes laid out, each under its parent: LayOutTree's rules.
void LayOut(const std::vector<TreeNode>& nodes,
            const std::unordered_map<std::string_view, const DeferredNodes*>& deferred,
            const std::function<void(std::size_t depth, const std::string& text)>& line)
{
    // Keys are views into `nodes`, and `placed` points into it, so `nodes` must outlive this call.
    std::vector<PlacedNode> placed;
    placed.reserve(nodes.size());
    std::vector<std::size_t> roots;
    std::unordered_map<std::string_view, std::size_t> byKey;
    // A single pass, so a parent must come before its children. The first node with a key wins and
    // later duplicates are skipped. A node whose parent key has not been kept yet is dropped, and
    // so are its descendants, since its own key is never recorded.
    for (const auto& node : nodes) {
        if (byKey.contains(node.Key))
            continue;
        if (node.ParentKey.empty()) {
            roots.push_back(placed.size());
        } else {
            const auto parent = byKey.find(node.ParentKey);
            if (parent == byKey.end())
                continue;
            // Taken before the push below, so placed.size() is the index the new node will get.
            placed[parent->second].Children.push_back(placed.size());
        }
        byKey.emplace(node.Key, placed.size());
        placed.push_back({&node, {}});
    }
    for (const std::size_t root : roots)
        WriteSubtree(placed, root, 0, deferred, line);
}

// File bytes: one character per byte.
Json FileText(std::string_view bytes)
{
    // Each byte becomes one character, so any byte sequence gives valid UTF-8 for the JSON.
    return Latin1ToUtf8(bytes);
}

// Paths and texts built from them: UTF-8 as given; the dump replaces what is not.
Json PathText(std::string_view text)
{
    // Passed through unchanged. Bytes that are not UTF-8 are replaced only when Dump writes them.
    return std::string(text);
}

// A name under `key`, and when it is not UTF-8 (so that the text shown is not the name) its
// bytes in base64 under `key` + "_bytes".
void AddName(Json& j, const std::string& key, std::string_view name)
{
    j[key] = PathText(name);
    // For example, "path" then gets a twin "path_bytes" that holds the exact bytes the shown text
    // cannot give back.
    if (!IsUtf8(name))
        j[key + "_bytes"] = Base64(name);
}

std::string Dump(const Json& j)
{
    // Compact with no spaces, non-ASCII kept as UTF-8, and malformed UTF-8 replaced by U+FFFD
    // instead of making the library throw. JsonObjectWriter relies on this exact form.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The length of the UTF-8 sequence at the head of `text` and its code point; 0 when the head is
// no well-formed sequence (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint)
{
    // The caller must pass a non-empty view, since byte(0) is read before any size check.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The leads 0xC0, 0xC1 and 0xF5 to 0xFF fall to the last branch, as do continuation bytes 0x80
    // to 0xBF that stand first.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed.
    if (text.size() < length)
        return 0;
    // Each continuation byte must be 10xxxxxx and adds six bits. For example, E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC, with length 3.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    // Rejects overlong forms that pass the lead test (E0 80 80 gives 0, below 0x800), surrogates
    // such as ED A0 80, and F4 90 80 80, which gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Writes `digits` lowercase hex digits after `prefix`, most significant first. For example, value
// 0x1B with 2 digits gives the prefix then "1b".
void AppendEscape(std::string& out, const char* prefix, unsigned value, int digits)
{
    constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xFu];
}

// Text fields go through FileText and numbers go in as they are. ordered_json keeps the members in
// this order in the output.
Json GlobalInfoJson(const engine::GlobalSectionInfo& g)
{
    Json j = Json::object();
    j["ParamDelimiterChar"] = FileText(g.ParamDelimiterChar);
    j["RecordDelimiterChar"] = FileText(g.RecordDelimiterChar);
    j["SenderProductId"] = FileText(g.SenderProductId);
    j["IgesFileName"] = FileText(g.IgesFileName);
    j["NativeSystemId"] = FileText(g.NativeSystemId);
    j["PreprocessorVersion"] = FileText(g.PreprocessorVersion);
    j["IntegerBits"] = g.IntegerBits;
    j["SingleMaxPower"] = g.SingleMaxPower;
    j["SingleDigits"] = g.SingleDigits;
    j["DoubleMaxPower"] = g.DoubleMaxPower;
    j["DoubleDigits"] = g.DoubleDigits;
    j["ReceiverProductId"] = FileText(g.ReceiverProductId);
    j["ModelScale"] = g.ModelScale;
    j["UnitsFlag"] = g.UnitsFlag;
    j["UnitsName"] = FileText(g.UnitsName);
    j["LineWeightGradations"] = g.LineWeightGradations;
    j["MaxLineWeight"] = g.MaxLineWeight;
    j["CreationDate"] = FileText(g.CreationDate);
    j["MinResolution"] = g.MinResolution;
    j["MaxCoordinate"] = g.MaxCoordinate;
    j["AuthorName"] = FileText(g.AuthorName);
    j["AuthorOrganization"] = FileText(g.AuthorOrganization);
    j["VersionFlag"] = g.VersionFlag;
    j["DraftingStandardFlag"] = g.DraftingStandardFlag;
    j["ModifiedDate"] = FileText(g.ModifiedDate);
    j["ApplicationProtocol"] = FileText(g.ApplicationProtocol);
    j["VersionText"] = FileText(g.VersionText);
    j["DraftingStandardText"] = FileText(g.DraftingStandardText);
    return j;
}

Json ResultJson(const engine::AnalysisResult& r)
{
    Json j = Json::object();
    j["FileName"] = PathText(r.FileName);
    j["FullPath"] = PathText(r.FullPath);
    j["SLineCount"] = r.SLineCount;
    Json lines = Json::array();
    for (const auto& line : r.SLines)
        lines.push_back(FileText(line));
    j["SLines"] = std::move(lines);
    j["GLineCount"] = r.GLineCount;
    j["DLineCount"] = r.DLineCount;
    j["PLineCount"] = r.PLineCount;
    j["TLineCount"] = r.TLineCount;
    j["TLine"] = FileText(r.TLine);
    j["GlobalInfo"] = GlobalInfoJson(r.GlobalInfo);
    Json counts = Json::object();
    // Only types that occur are listed, keyed by the type number in decimal: a count of 3 at index
    // 110 gives "110": 3.
    for (std::size_t type = 0; type < r.EntityCounts.size(); ++type) {
        if (r.EntityCounts[type] != 0)
            counts[std::to_string(type)] = r.EntityCounts[type];
    }
    j["EntityCounts"] = std::move(counts);
    j["StoppedAtLine"] = r.StoppedAtLine;
    // The neutral wording, whatever the user's language: scripts read it.
    j["StopReason"] = PathText(ProblemText(r.Stop, TableOf(ui_text::Language::Neutral)));
    j["LineEnds"] = r.LineEnds;
    return j;
}

} // namespace

// Builds the whole tree as one string, with no deferred runs. Every line, the last included, ends
// with '\n', and no nodes give an empty string.
std::string LayOutTree(const std::vector<TreeNode>& nodes)
{
    std::string text;
    LayOut(nodes, {}, [&text](std::size_t depth, const std::string& node) {
        text.append(depth * kIndentPerLevel, ' ');
        text += VisibleText(node);
        text += '\n';
    });
    return text;
}

void WriteAnalysisTree(std::ostream& out, const engine::AnalysisResult& result,
                       const engine::AnalysisState& state, const TextLookup& loadText,
                       const engine::FindingList* findings, const FindingWording& wording,
                       const engine::FindingList* repairs, const FindingWording& repairWording)
{
    // Filled by BuildAnalysisOutline and indexed by key only after it returns, so the views and
    // pointers in byKey stay valid while LayOut runs.
    std::vector<DeferredNodes> deferred;
    const std::vector<TreeNode> nodes = BuildAnalysisOutline(
        result, state, loadText, findings, wording, repairs, repairWording, deferred);
    std::unordered_map<std::string_view, const DeferredNodes*> byKey;
    for (const DeferredNodes& run : deferred)
        byKey.emplace(run.Key, &run);
    std::string text;
    // Each line goes to `out` as soon as it is made, reusing one buffer, so the whole tree is
    // never held as one string.
    LayOut(nodes, byKey, [&out, &text](std::size_t depth, const std::string& node) {
        text.assign(depth * kIndentPerLevel, ' ');
        text += VisibleText(node);
        text += '\n';
        out << text;
    });
}

std::string VisibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Escapes what would break a line or hide its bytes. Tab, LF and CR get their C escapes. Other
    // C0 controls, DEL and C1 controls become \x and two hex digits. Everything else is copied
    // byte for byte.
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = Utf8Sequence(text, c);
        // A malformed head costs one byte, for example 0xFF becomes \xff, and decoding resumes at
        // the next byte.
        if (length == 0) {
            AppendEscape(out, "\\x", static_cast<unsigned char>(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            AppendEscape(out, "\\x", static_cast<unsigned>(c), 2);
        } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            // U+202A to U+202E and U+2066 to U+2069 are the Unicode bidirectional controls, which
            // change the display order of the text around them.
            AppendEscape(out, "\\u", static_cast<unsigned>(c), 4);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

// True for the empty string.
bool IsUtf8(std::string_view text)
{
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = Utf8Sequence(text, c);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

// Standard base64 with '=' padding. For example, "Ma" gives the group 0x4D6100, split into 19, 22,
// 4 and a pad, which is "TWE=".
std::string Base64(std::string_view bytes)
{
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (left > 1)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 0x3Fu];
        out += kDigits[(group >> 12) & 0x3Fu];
        out += left > 1 ? kDigits[(group >> 6) & 0x3Fu] : '=';
        out += left > 2 ? kDigits[group & 0x3Fu] : '=';
    }
    return out;
}

// Failed, and any value outside the enum, fall through to "failed".
const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Sound:
        return "sound";
    case Verdict::Faulty:
        return "faulty";
    case Verdict::NotAnalysed:
        return "not-analysed";
    case Verdict::Failed:
        break;
    }
    return "failed";
}

// A short line with the path, its verdict and the earlier path under same_as. Each name gets its
// base64 twin when it is not UTF-8.
std::string SameAsJsonLine(const std::string& path, const std::string& earlier, Verdict status)
{
    Json j = Json::object();
    AddName(j, "path", path);
    j["status"] = VerdictName(status);
    AddName(j, "same_as", earlier);
    return Dump(j);
}

// NotWritten, and any value outside the enum, give "not written".
const char* FateName(engine::CopyFate fate)
{
    switch (fate) {
    case engine::CopyFate::Deleted:
        return "deleted";
    case engine::CopyFate::Kept:
        return "kept";
    case engine::CopyFate::Replaced:
        return "replaced";
    case engine::CopyFate::NotWritten:
        break;
    }
    return "not written";
}

namespace {

// Writes a JSON object member by member, the bytes of Dump of the whole object.
class JsonObjectWriter
{
  public:
    // The opening brace goes out at once. End must be called exactly once, and last, to close the
    // object.
    explicit JsonObjectWriter(std::ostream& out) : m_out(out) { m_out << '{'; }

    void Member(const std::string& key, const Json& value)
    {
        Key(key);
        m_out << Dump(value);
    }

    // Every member of `object`, in its order.
    void Members(const Json& object)
    {
        for (const auto& [key, value] : object.items())
            Member(key, value);
    }

    // An array under `key` whose elements `each` writes through the function it is given.
    template <typename Each> void Array(const std::string& key, Each each)
    {
        Key(key);
        m_out << '[';
        bool first = true;
        // Elements are dumped one by one as `each` yields them, so the array never exists as a
        // whole.
        each([&](const Json& element) {
            if (!first)
                m_out << ',';
            first = false;
            m_out << Dump(element);
        });
        m_out << ']';
    }

    void End() { m_out << '}'; }

  private:
    // Each member after the first is preceded by a comma. The key is dumped so that it is quoted
    // and escaped as Dump would do it.
    void Key(const std::string& key)
    {
        if (!m_first)
            m_out << ',';
        m_first = false;
        m_out << Dump(Json(key)) << ':';
    }

    std::ostream& m_out;
    bool m_first = true;
};

// The codes of a list that it counted at least once, each with its count, named by `name`.
template <class Name> Json CountsJson(const engine::FindingList& list, const Name& name)
{
    // Codes are taken in index order, and only those counted at least once are kept. With
    // ordered_json the keys keep that order.
    Json counts = Json::object();
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
        const auto code = static_cast<engine::FindingCode>(index);
        if (const std::uint64_t n = list.Count(code); n > 0)
            counts[name(code)] = n;
    }
    return counts;
}

// "repairs" and "repair_counts" of a JSON line.
void WriteRepairs(JsonObjectWriter& w, const engine::ScanOutcome& outcome,
                  const FindingWording& wording)
{
    // Without a record the array is empty and repair_counts is an empty object, so both keys are
    // always present.
    w.Array("repairs", [&](const auto& write) {
        if (!outcome.Result)
            return;
        outcome.Repairs.ForEach([&](const engine::Finding& repair) {
            const RepairChange change = ChangeOf(repair);
            Json r = Json::object();
            r["code"] = RepairCode(repair.Code);
            r["line"] = repair.Line;
            r["column"] = repair.Column;
            // Old and new are null when the change lacks that side.
            r["old"] = change.Old ? Json(*change.Old) : Json(nullptr);
            r["new"] = change.New ? Json(*change.New) : Json(nullptr);
            // An empty wording function falls back to the repair's code name.
            r["message"] = wording ? wording(repair) : RepairCode(repair.Code);
            write(r);
        });
    });
    w.Member("repair_counts",
             outcome.Result ? CountsJson(outcome.Repairs, RepairCode) : Json::object());
}

} // namespace

std::string JsonLine(const FileCheck& check, const FindingWording& wording,
                     const FindingWording& repairWording)
{
    std::ostringstream out;
    WriteJsonLine(out, check, wording, repairWording);
    // Moving the stream out hands its buffer over instead of copying it.
    return std::move(out).str();
}

void WriteJsonLine(std::ostream& out, const FileCheck& check, const FindingWording& wording,
                   const FindingWording& repairWording)
{
    const auto& outcome = check.Outcome;
    JsonObjectWriter w(out);
    // Fixed members are built in `j` and written in order: path (with path_bytes when needed),
    // status, stop_code, result and errors. The streamed findings and repairs follow, then `tail`.
    Json j = Json::object();
    AddName(j, "path", check.Path);
    j["status"] = VerdictName(check.Status);
    // stop_code is null when there is no record or when the scan completed.
    const bool stopped =
        outcome.Result && outcome.Result->Stop.Status != engine::ScanStatus::Complete;
    j["stop_code"] = stopped ? Json(std::string(engine::StatusCode(outcome.Result->Stop.Status)))
                             : Json(nullptr);
    j["result"] = outcome.Result ? ResultJson(*outcome.Result) : Json(nullptr);
    Json errors = Json::array();
    // One entry per tally slot, zero counts included, keyed by the slot index.
    for (std::size_t slot = 0; slot < check.State.ErrorTally.size(); ++slot) {
        const auto& cell = check.State.ErrorTally[slot];
        Json e = Json::object();
        e["slot"] = slot;
        e["Label"] = cell.Label; // from the string table: UTF-8 already
        e["Found"] = cell.Found;
        e["Corrected"] = cell.Corrected;
        errors.push_back(std::move(e));
    }
    j["errors"] = std::move(errors);
    w.Members(j);

    // Findings are listed only when there is a record, like their counts below.
    w.Array("findings", [&](const auto& write) {
        if (!outcome.Result)
            return;
        outcome.Findings.ForEach([&](const engine::Finding& finding) {
            Json f = Json::object();
            f["code"] = std::string(engine::CodeName(finding.Code));
            f["severity"] = std::string(engine::SeverityName(engine::SeverityOf(finding.Code)));
            f["line"] = finding.Line;
            f["column"] = finding.Column;
            f["message"] = wording ? wording(finding) : std::string(engine::CodeName(finding.Code));
            write(f);
        });
    });
    const auto findingCode = [](engine::FindingCode code) {
        return std::string(engine::CodeName(code));
    };
    w.Member("finding_counts",
             outcome.Result ? CountsJson(outcome.Findings, findingCode) : Json::object());
    WriteRepairs(w, outcome, repairWording);

    Json tail = Json::object();
    tail["converted"] = check.Converted;
    Json copy = Json::object();
    AddName(copy, "path", outcome.CopyPath);
    AddName(copy, "backup", outcome.BackupPath);
    copy["fate"] = FateName(outcome.Fate);
    tail["copy"] = std::move(copy);
    // failure is null for a sound or faulty file, whose Failure is empty.
    tail["failure"] = check.Failure.empty() ? Json(nullptr) : PathText(check.Failure);
    w.Members(tail);
    w.End();
}

} // namespace report

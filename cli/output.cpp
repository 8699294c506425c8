#include "cli/output.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kIndentPerLevel = 2;

struct PlacedNode
{
    const app::TreeNode* Node = nullptr;
    std::vector<std::size_t> Children;
};

void AppendSubtree(const std::vector<PlacedNode>& placed, std::size_t at, std::size_t depth,
                   std::string& text)
{
    text.append(depth * kIndentPerLevel, ' ');
    text += placed[at].Node->Text;
    text += '\n';
    for (const std::size_t child : placed[at].Children)
        AppendSubtree(placed, child, depth + 1, text);
}

// File bytes: one character per byte.
Json FileText(std::string_view bytes)
{
    return app::Latin1ToUtf8(bytes);
}

// Paths and texts built from them: UTF-8 as given; the dump replaces what is not.
Json PathText(std::string_view text)
{
    return std::string(text);
}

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
    for (std::size_t type = 0; type < r.EntityCounts.size(); ++type) {
        if (r.EntityCounts[type] != 0)
            counts[std::to_string(type)] = r.EntityCounts[type];
    }
    j["EntityCounts"] = std::move(counts);
    j["StoppedAtLine"] = r.StoppedAtLine;
    j["StopReason"] = PathText(r.StopReason);
    j["LineEnds"] = r.LineEnds;
    return j;
}

} // namespace

std::string LayOutTree(const std::vector<app::TreeNode>& nodes)
{
    std::vector<PlacedNode> placed;
    placed.reserve(nodes.size());
    std::vector<std::size_t> roots;
    std::unordered_map<std::string_view, std::size_t> byKey;
    for (const auto& node : nodes) {
        if (byKey.contains(node.Key))
            continue;
        if (node.ParentKey.empty()) {
            roots.push_back(placed.size());
        } else {
            const auto parent = byKey.find(node.ParentKey);
            if (parent == byKey.end())
                continue;
            placed[parent->second].Children.push_back(placed.size());
        }
        byKey.emplace(node.Key, placed.size());
        placed.push_back({&node, {}});
    }
    std::string text;
    for (const std::size_t root : roots)
        AppendSubtree(placed, root, 0, text);
    return text;
}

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

std::string JsonLine(const FileCheck& check, const app::FindingWording& wording)
{
    const auto& outcome = check.Outcome;
    Json j = Json::object();
    j["path"] = PathText(check.Path);
    j["result"] = outcome.Result ? ResultJson(*outcome.Result) : Json(nullptr);
    Json errors = Json::array();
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
    Json findings = Json::array();
    Json counts = Json::object();
    if (outcome.Result) {
        for (const engine::Finding& finding : outcome.Findings.All()) {
            Json f = Json::object();
            f["code"] = std::string(engine::CodeName(finding.Code));
            f["severity"] = std::string(engine::SeverityName(engine::SeverityOf(finding.Code)));
            f["line"] = finding.Line;
            f["column"] = finding.Column;
            f["message"] = wording ? wording(finding) : std::string(engine::CodeName(finding.Code));
            findings.push_back(std::move(f));
        }
        for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
            const auto code = static_cast<engine::FindingCode>(index);
            if (const std::uint64_t n = outcome.Findings.Count(code); n > 0)
                counts[std::string(engine::CodeName(code))] = n;
        }
    }
    j["findings"] = std::move(findings);
    j["finding_counts"] = std::move(counts);
    j["converted"] = check.Converted;
    Json copy = Json::object();
    copy["path"] = PathText(outcome.CopyPath);
    copy["backup"] = PathText(outcome.BackupPath);
    copy["fate"] = FateName(outcome.Fate);
    j["copy"] = std::move(copy);
    j["failure"] = outcome.Failure.empty() ? Json(nullptr) : PathText(outcome.Failure);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace cli

#include "engine/findings.h"

#include "engine/saturating.h"

#include <algorithm>

namespace engine {

namespace {

struct CodeInfo
{
    std::string_view Name;
    Severity Level;
};

// In the order of FindingCode, one a line.
// clang-format off
constexpr std::array<CodeInfo, kFindingCodeCount> kCodes = {{
    {"lf-line-ends", Severity::Notice},
    {"no-section-letter", Severity::Error},
    {"line-too-long", Severity::Error},
    {"entity-type-unknown", Severity::Error},
    {"global-parameter-count", Severity::Error},
    {"scan-stopped", Severity::Error},
    {"comma-decimal", Severity::Notice},
    {"start-missing", Severity::Error},
    {"section-order", Severity::Error},
    {"after-terminate", Severity::Error},
    {"terminate-missing", Severity::Error},
    {"terminate-count", Severity::Error},
    {"sequence-number", Severity::Error},
    {"directory-odd", Severity::Error},
    {"directory-type", Severity::Error},
    {"directory-pointer", Severity::Error},
    {"parameter-back-pointer", Severity::Error},
    {"parameter-type", Severity::Error},
    {"global-hollerith", Severity::Error},
    {"global-value", Severity::Warning},
    {"status-number", Severity::Warning},
    {"short-line", Severity::Notice},
    {"control-character", Severity::Warning},
}};
// clang-format on

// For std::upper_bound: whether `line` comes before the finding's line.
bool LineBefore(std::uint64_t line, const Finding& finding)
{
    return line < finding.Line;
}

} // namespace

Severity SeverityOf(FindingCode code)
{
    return kCodes[IndexOf(code)].Level;
}

std::string_view SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Notice:
        return "notice";
    }
    return "error";
}

std::string_view CodeName(FindingCode code)
{
    return kCodes[IndexOf(code)].Name;
}

std::optional<FindingCode> CodeFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i].Name == name)
            return static_cast<FindingCode>(i);
    }
    return std::nullopt;
}

FindingList::FindingList(std::size_t keptPerCode) : m_keptPerCode(keptPerCode) {}

bool FindingList::Keeps(FindingCode code, std::uint64_t line) const
{
    const auto& kept = m_kept[IndexOf(code)];
    return m_keptPerCode == 0 || kept.size() < m_keptPerCode || line < kept.back().Line;
}

void FindingList::Add(Finding finding)
{
    const std::size_t index = IndexOf(finding.Code);
    SaturatingIncrement(m_counts[index]);
    if (!Keeps(finding.Code, finding.Line))
        return;
    auto& kept = m_kept[index];
    // After every finding of the same line already kept: equal lines stay in arrival order.
    // Findings mostly arrive in line order, so the end is the usual place.
    if (kept.empty() || kept.back().Line <= finding.Line) {
        kept.push_back(std::move(finding));
    } else {
        const auto at = std::upper_bound(kept.begin(), kept.end(), finding.Line, LineBefore);
        kept.insert(at, std::move(finding));
    }
    if (m_keptPerCode != 0 && kept.size() > m_keptPerCode)
        kept.pop_back();
}

void FindingList::CountOnly(FindingCode code, std::uint64_t count)
{
    SaturatingAdd(m_counts[IndexOf(code)], count);
}

std::uint64_t FindingList::Count(FindingCode code) const
{
    return m_counts[IndexOf(code)];
}

std::span<const Finding> FindingList::Kept(FindingCode code) const
{
    return m_kept[IndexOf(code)];
}

std::vector<Finding> FindingList::All() const
{
    std::vector<Finding> all;
    std::size_t total = 0;
    for (const auto& kept : m_kept)
        total += kept.size();
    all.reserve(total);
    // Code by code, each already in line order: a stable sort by line then keeps the code
    // order, and the arrival order, among findings of the same line.
    for (const auto& kept : m_kept)
        all.insert(all.end(), kept.begin(), kept.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const Finding& a, const Finding& b) { return a.Line < b.Line; });
    return all;
}

bool FindingList::HasError() const
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i].Level == Severity::Error && m_counts[i] > 0)
            return true;
    }
    return false;
}

} // namespace engine

/*
 * Sorts the tree nodes that carry a finding into one list and maps each key to its place there,
 * for stepping round the findings, and words a finding as an editor reference or a localized
 * position text. PositionOf, Next and Previous only read what the constructor built, so a changed
 * tree needs a new FindingOrder.
 */
#include "app/finding_order.h"

#include "report/analysis_messages.h"
#include "ui_text/texts.h"

#include <algorithm>

namespace app {
namespace {

std::size_t CodeRank(const std::string& code)
{
    // A name the engine cannot turn into a code ranks as kFindingCodeCount, so such codes tie with
    // each other and the stable sort keeps their tree order.
    const auto known = engine::CodeFromName(code);
    return known ? engine::IndexOf(*known) : engine::kFindingCodeCount;
}

// Errors, warnings, notices, then codes the engine does not know.
int SeverityRank(const std::string& code)
{
    const auto severity = SeverityOfCode(code);
    // Known codes rank by their severity's enumerator value; a code without a severity ranks 3.
    return severity ? static_cast<int>(*severity) : 3;
}

} // namespace

std::optional<engine::Severity> SeverityOfCode(std::string_view code)
{
    const auto known = engine::CodeFromName(code);
    if (!known)
        return std::nullopt;
    return engine::SeverityOf(*known);
}

FindingOrder::FindingOrder(const std::vector<report::TreeNode>& nodes, bool errorsFirst)
{
    for (const report::TreeNode& node : nodes) {
        if (node.Finding)
            m_findings.push_back({node.Key, *node.Finding});
    }
    // stable_sort keeps the tree's order for findings equal on every key the comparator checks;
    // the ranks are worked out again on each comparison.
    std::stable_sort(m_findings.begin(), m_findings.end(),
                     [errorsFirst](const OrderedFinding& a, const OrderedFinding& b) {
                         if (errorsFirst &&
                             SeverityRank(a.Place.Code) != SeverityRank(b.Place.Code))
                             return SeverityRank(a.Place.Code) < SeverityRank(b.Place.Code);
                         if (a.Place.Line != b.Place.Line)
                             return a.Place.Line < b.Place.Line;
                         return CodeRank(a.Place.Code) < CodeRank(b.Place.Code);
                     });
    // Positions are taken after sorting, so they index m_findings; emplace keeps the first
    // position if two nodes share a key.
    for (std::size_t i = 0; i < m_findings.size(); ++i)
        m_positions.emplace(m_findings[i].Key, i);
}

std::optional<std::size_t> FindingOrder::PositionOf(const std::string& key) const
{
    const auto found = m_positions.find(key);
    if (found == m_positions.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::size_t> FindingOrder::Next(std::optional<std::size_t> current) const
{
    if (m_findings.empty())
        return std::nullopt;
    if (!current || *current + 1 >= m_findings.size())
        return 0;
    return *current + 1;
}

std::optional<std::size_t> FindingOrder::Previous(std::optional<std::size_t> current) const
{
    if (m_findings.empty())
        return std::nullopt;
    // From 0, from nothing or from an out-of-range position such as 7 of 3, this gives the last,
    // here 2.
    if (!current || *current == 0 || *current >= m_findings.size())
        return m_findings.size() - 1;
    return *current - 1;
}

std::string FindingReference(std::string_view path, const report::FindingPlace& place)
{
    std::string reference(path);
    if (place.Line != 0) {
        reference += ":" + std::to_string(place.Line);
        if (place.Column != 0)
            reference += ":" + std::to_string(place.Column);
    }
    return reference + ": " + place.Code + ": " + place.Message;
}

std::optional<std::string> FindingPositionText(std::size_t position, std::size_t total,
                                               const report::TextLookup& loadText)
{
    const auto text = loadText ? loadText(kFindingPositionText) : std::nullopt;
    if (!text)
        return std::nullopt;
    return ui_text::FillPlaceholders(*text, {std::to_string(position + 1), std::to_string(total)});
}

} // namespace app

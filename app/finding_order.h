#pragma once

// The findings of the analysis tree in file order, for going from one to the next with a key,
// and the forms in which one finding is told: its place in that order and the reference that
// compilers write and editors read. No widgets here.

#include "report/analysis_tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace app {

// "Finding %1 of %2", the status bar's word on the finding shown.
inline constexpr std::int32_t kFindingPositionText = 9112;

struct OrderedFinding
{
    std::string Key; // the node's key
    report::FindingPlace Place;
};

class FindingOrder
{
  public:
    FindingOrder() = default;
    // The nodes that carry a finding, in file order: by line (the whole file's, line 0, first),
    // then by the order of the codes, then as the tree lists them. With `errorsFirst`, the
    // errors come first, then the warnings, then the notices, each in file order.
    explicit FindingOrder(const std::vector<report::TreeNode>& nodes, bool errorsFirst = false);

    std::size_t Size() const { return m_findings.size(); }
    const OrderedFinding& At(std::size_t position) const { return m_findings.at(position); }

    // The position of the node with `key`; nothing when that node carries no finding.
    std::optional<std::size_t> PositionOf(const std::string& key) const;

    // The finding after (before) the one at `current`, going round from the last to the first
    // (the first to the last); from no finding, the first (the last). Nothing without findings.
    std::optional<std::size_t> Next(std::optional<std::size_t> current) const;
    std::optional<std::size_t> Previous(std::optional<std::size_t> current) const;

  private:
    std::vector<OrderedFinding> m_findings;
    std::unordered_map<std::string, std::size_t> m_positions;
};

// The severity of a finding's code ("line-too-long"); nothing for a code the engine does not
// know (a repair's, say).
std::optional<engine::Severity> SeverityOfCode(std::string_view code);

// "part.igs:14:73: no-section-letter: message": the path as given, the line and the column, the
// code and the message, as compilers say where a fault is and editors jump to it. Without a
// column (0) the column is left out ("part.igs:14: code: message"), and for a finding about the
// whole file (line 0) the line too ("part.igs: code: message").
std::string FindingReference(std::string_view path, const report::FindingPlace& place);

// "Finding 3 of 17" for the finding at `position` (from 0) of `total`; nothing when the table
// lacks the text.
std::optional<std::string> FindingPositionText(std::size_t position, std::size_t total,
                                               const report::TextLookup& loadText);

} // namespace app

#include "testing/golden.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace testing_support {

namespace {

// The lines of a text without their "\n"; a last line without one counts too.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string LineOrNone(const std::vector<std::string_view>& lines, std::size_t index)
{
    return index < lines.size() ? std::string(lines[index]) : std::string("(no line)");
}

// A value as the difference shows it: compact JSON, "(none)" where a side lacks it.
std::string Shown(const nlohmann::json& document, const std::string& pointer)
{
    const nlohmann::json::json_pointer at(pointer);
    if (!document.contains(at))
        return "(none)";
    return document.at(at).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

constexpr std::size_t kMostDifferencesShown = 20;

} // namespace

std::string TextDifference(std::string_view golden, std::string_view output)
{
    if (golden == output)
        return {};
    const auto expected = Lines(golden);
    const auto actual = Lines(output);
    std::size_t line = 0;
    while (line < expected.size() && line < actual.size() && expected[line] == actual[line])
        ++line;
    if (line == expected.size() && line == actual.size()) {
        // The same lines: only the end of the text differs (a last "\n").
        return "the texts differ only in their last line end (golden " +
               std::string(golden.ends_with('\n') ? "has" : "lacks") + " one)";
    }
    return "line " + std::to_string(line + 1) + " differs (golden, then output):\n  " +
           LineOrNone(expected, line) + "\n  " + LineOrNone(actual, line) + "\n";
}

std::string JsonLinesDifference(std::string_view golden, std::string_view output)
{
    if (golden == output)
        return {};
    const auto expected = Lines(golden);
    const auto actual = Lines(output);
    std::string report = "golden != output:\n";
    std::size_t shown = 0;
    const std::size_t count = std::max(expected.size(), actual.size());
    for (std::size_t i = 0; i < count && shown < kMostDifferencesShown; ++i) {
        const std::string prefix = "line " + std::to_string(i + 1) + ": ";
        const std::string a = LineOrNone(expected, i);
        const std::string b = LineOrNone(actual, i);
        if (a == b)
            continue;
        const auto left = nlohmann::json::parse(a, nullptr, false);
        const auto right = nlohmann::json::parse(b, nullptr, false);
        if (left.is_discarded() || right.is_discarded()) {
            report += prefix + a + "\n  != " + b + "\n";
            ++shown;
            continue;
        }
        const auto patch = nlohmann::json::diff(left, right);
        if (patch.empty()) {
            const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
            report += prefix + "the same values, written differently from column " +
                      std::to_string(mismatch.first - a.begin() + 1) + "\n";
            ++shown;
            continue;
        }
        for (const auto& operation : patch) {
            if (shown++ == kMostDifferencesShown)
                break;
            const std::string pointer = operation.at("path").get<std::string>();
            report += prefix + (pointer.empty() ? "(the whole line)" : pointer) + ": " +
                      Shown(left, pointer) + " != " + Shown(right, pointer) + "\n";
        }
    }
    if (shown >= kMostDifferencesShown)
        report += "(more differences not shown)\n";
    return report;
}

} // namespace testing_support

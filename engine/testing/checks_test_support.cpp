#include "engine/testing/checks_test_support.h"

#include "engine/base/text.h"
#include "engine/checks/global_section.h"
#include "engine/record/analysis.h"

namespace engine {

void PrintTo(const Finding& finding, std::ostream* out)
{
    *out << "line " << finding.Line << " col " << finding.Column << " " << CodeName(finding.Code)
         << "/" << static_cast<int>(finding.Detail) << " {";
    for (std::size_t i = 0; i < finding.Values.size(); ++i)
        *out << (i ? ", \"" : "\"") << finding.Values[i] << "\"";
    *out << "}";
}

namespace testing {

LineFacts FactsOf(std::uint64_t number, std::string_view line, Told told)
{
    LineFacts facts;
    facts.Number = number;
    facts.Head = line.substr(0, std::min<std::size_t>(line.size(), 80));
    facts.Length = line.size();
    for (std::size_t i = told == Told::Full ? 0 : 80; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 32 || byte == 127 || (byte > 127 && i < 72)) {
            facts.ControlColumn = i + 1;
            break;
        }
    }
    if (told == Told::Full && line.size() >= 80) {
        const std::string_view field = line.substr(73, 7);
        const std::size_t digits = field.find_first_not_of(' ');
        if (digits != std::string_view::npos &&
            field.find_first_not_of("0123456789", digits) == std::string_view::npos)
            facts.Sequence = std::stoi(std::string(field.substr(digits)));
    }
    return facts;
}

void FeedLines(StructureChecks& checks, const std::vector<std::string>& lines, bool readToEnd,
               Told told, std::uint64_t firstLine)
{
    std::string globalText;
    bool globalPending = false;
    std::uint64_t number = firstLine - 1;
    for (const auto& line : lines) {
        const char letter = line.size() >= 73 ? line[72] : '\0';
        if (letter == 'G') {
            globalPending = true;
            globalText += TrimTrailingSpaces(std::string_view(line).substr(0, 72));
        } else if (letter == 'D' && globalPending) {
            AnalysisState state;
            ParseGlobalSection(globalText, state);
            checks.SetDelimiters(state.ParamDelimiter, state.RecordDelimiter);
            globalText.clear();
            globalPending = false;
        }
        checks.Line(FactsOf(++number, line, told));
    }
    checks.Finish(readToEnd);
}

std::vector<Finding> CheckLines(const std::vector<std::string>& lines, bool readToEnd, Told told,
                                std::uint64_t firstLine)
{
    FindingList findings(0);
    StructureChecks checks(findings);
    FeedLines(checks, lines, readToEnd, told, firstLine);
    return findings.All();
}

std::vector<std::string> SplitLines(std::string_view bytes)
{
    const bool lineFeedEnds = bytes.find('\r') == std::string_view::npos;
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (lineFeedEnds ? c == '\n' : c == '\r') {
            lines.emplace_back(bytes.substr(start, i - start));
            ++i;
            if (!lineFeedEnds && i < bytes.size() && bytes[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
}

} // namespace testing
} // namespace engine

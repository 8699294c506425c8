// The forms of the Global section's parameters: Hollerith strings, integers, reals, dates, units.

#include "engine/checks/global_section.h"
#include "engine/checks/structure_checks_internal.h"

#include <optional>
#include <utility>

namespace engine {

namespace {

// The names a units flag stands for (flag 3 allows any name; 0 and 12 on stand for none).
bool IsNameOfUnits(std::int32_t flag, std::string_view name)
{
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    switch (flag) {
    case 1:
        return upper == "IN" || upper == "INCH";
    case 2:
        return upper == "MM";
    case 4:
        return upper == "FT";
    case 5:
        return upper == "MI";
    case 6:
        return upper == "M";
    case 7:
        return upper == "KM";
    case 8:
        return upper == "MIL";
    case 9:
        return upper == "UM";
    case 10:
        return upper == "CM";
    case 11:
        return upper == "UIN";
    default:
        return true;
    }
}

bool UnitsFlagNamesAUnit(std::int32_t flag)
{
    return flag >= 1 && flag <= 11 && flag != 3;
}

// Global integers: an optional sign and digits, blanks around. `value` saturates far beyond
// any flag's range.
bool IsGlobalInteger(std::string_view text, std::int64_t& value)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        if (magnitude < 1'000'000'000'000)
            magnitude = magnitude * 10 + (c - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// Global reals: an optional sign, digits with at most one decimal point (at least one digit in
// all), then optionally E or D (either case) and a signed integer exponent; blanks around.
// `positive` says whether the value is above 0 (a non-zero digit and no minus sign).
bool IsGlobalReal(std::string_view text, bool& positive)
{
    text = TrimBlanks(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool anyDigit = false;
    bool nonZero = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < text.size()) {
        // Many writers use a lower-case exponent ("1.0e-08"); every reader takes it.
        if (text[i] != 'E' && text[i] != 'D' && text[i] != 'e' && text[i] != 'd')
            return false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == text.size())
            return false;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i]))
                return false;
        }
    }
    positive = nonZero && !negative;
    return true;
}

// YYMMDD.HHNNSS or YYYYMMDD.HHNNSS.
bool IsGlobalDate(std::string_view text)
{
    std::size_t point = 0;
    if (text.size() == 13)
        point = 6;
    else if (text.size() == 15)
        point = 8;
    else
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point ? text[i] != '.' : !IsDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

namespace {

// One parameter of the Global text as the checks read it.
struct GlobalParameter
{
    std::size_t Number = 0;     // 1 for the parameter delimiter
    std::size_t FirstShown = 0; // place of its first character that is not a blank
    std::size_t End = 0;        // place of the delimiter after it, or the text's end
    bool Hollerith = false;     // a count, "H", then the characters
    std::string_view Content;   // a string's characters, or the parameter's text
    std::string_view Written;   // the parameter as written, blanks around it left out
};

// A Hollerith string that the text does not hold whole, or that no delimiter follows.
struct HollerithFault
{
    FindingDetail Detail = FindingDetail::None;
    std::size_t CountEnd = 0; // place of the H
    std::string_view Count;   // the count as written
};

// Reads the Global text parameter by parameter, with the delimiters the section declares.
class GlobalReader
{
  public:
    GlobalReader(std::string_view text, std::string_view param, std::string_view record)
        : m_text(text), m_pdUsable(param.size() == 1), m_rdUsable(record.size() == 1),
          m_pd(m_pdUsable ? param[0] : '\0'), m_rd(m_rdUsable ? record[0] : '\0')
    {}

    // The next parameter; false at the end of the section (after the record delimiter or the
    // text). A Hollerith string that runs past the text or lacks its delimiter ends the
    // reading: `fault` says so.
    bool Next(GlobalParameter& parameter, std::optional<HollerithFault>& fault)
    {
        if (m_done)
            return false;
        const std::string_view text = m_text;
        const std::size_t start = m_position;
        parameter = GlobalParameter{};
        parameter.Number = ++m_number;
        std::size_t t = start;
        while (t < text.size() && IsBlank(text[t]))
            ++t;
        std::size_t digitsEnd = t;
        while (digitsEnd < text.size() && IsDigit(text[digitsEnd]))
            ++digitsEnd;
        parameter.FirstShown = t;
        parameter.Hollerith = digitsEnd > t && digitsEnd < text.size() && text[digitsEnd] == 'H';
        std::size_t end = start;
        if (parameter.Hollerith) {
            const std::string_view digits = text.substr(t, digitsEnd - t);
            std::uint64_t count = 0;
            for (char c : digits)
                count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(c - '0'),
                                                std::uint64_t{1} << 40);
            const std::size_t begin = digitsEnd + 1;
            if (count > text.size() - begin) {
                fault = HollerithFault{FindingDetail::None, digitsEnd, digits};
                return false;
            }
            parameter.Content = text.substr(begin, static_cast<std::size_t>(count));
            end = begin + static_cast<std::size_t>(count);
            while (end < text.size() && IsBlank(text[end]))
                ++end;
            if (end == text.size() || !IsDelimiter(text[end])) {
                fault = HollerithFault{FindingDetail::NoDelimiter, digitsEnd, digits};
                return false;
            }
        } else {
            while (end < text.size() && !IsDelimiter(text[end]))
                ++end;
            parameter.Content = TrimBlanks(text.substr(start, end - start));
        }
        parameter.End = end;
        parameter.Written = TrimBlanks(text.substr(start, end - start));
        // A character that is both delimiters is read as the parameter delimiter.
        if (end >= text.size() || !m_pdUsable || text[end] != m_pd)
            m_done = true; // the record delimiter, or the end of the text
        m_position = end + 1;
        return true;
    }

  private:
    bool IsDelimiter(char c) const
    {
        return (m_pdUsable && c == m_pd) || (m_rdUsable && c == m_rd);
    }

    std::string_view m_text;
    bool m_pdUsable;
    bool m_rdUsable;
    char m_pd;
    char m_rd;
    std::size_t m_position = 0;
    std::size_t m_number = 0;
    bool m_done = false;
};

// The string parameters (the dates aside, which have a form of their own).
bool IsStringParameter(std::size_t number)
{
    switch (number) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 12:
    case 15:
    case 21:
    case 22:
    case 26:
        return true;
    default:
        return false;
    }
}

// What is wrong with a present parameter's form, if anything: its case, and a third value for
// the message (the units flag). `unitsFlag` is parameter 14 when it was read as an integer.
std::optional<std::pair<FindingDetail, std::string>>
JudgeGlobalParameter(const GlobalParameter& p, std::optional<std::int64_t>& unitsFlag)
{
    using Verdict = std::optional<std::pair<FindingDetail, std::string>>;
    const auto fault = [](FindingDetail detail, std::string extra = {}) -> Verdict {
        return std::make_pair(detail, std::move(extra));
    };
    // A string written without its count and H: a file name or a system's name written bare,
    // which shifts every later parameter for a reader.
    if (IsStringParameter(p.Number) && !p.Hollerith)
        return fault(FindingDetail::NotHollerith);
    std::int64_t integer = 0;
    bool positive = false;
    switch (p.Number) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 16:
        if (!IsGlobalInteger(p.Written, integer))
            return fault(FindingDetail::None);
        break;
    case 14:
        if (!IsGlobalInteger(p.Written, integer))
            return fault(FindingDetail::None);
        unitsFlag = integer;
        if (integer < 1 || integer > 11)
            return fault(FindingDetail::NotOneToEleven);
        break;
    case 23:
        if (!IsGlobalInteger(p.Written, integer))
            return fault(FindingDetail::None);
        if (integer < 1 || integer > 11)
            return fault(FindingDetail::NotOneToEleven);
        break;
    case 24:
        if (!IsGlobalInteger(p.Written, integer))
            return fault(FindingDetail::None);
        if (integer < 0 || integer > 7)
            return fault(FindingDetail::NotZeroToSeven);
        break;
    case 13:
    case 17:
    case 19:
        if (!IsGlobalReal(p.Written, positive))
            return fault(FindingDetail::NotReal);
        if (!positive)
            return fault(FindingDetail::NotAboveZero);
        break;
    case 20:
        if (!IsGlobalReal(p.Written, positive))
            return fault(FindingDetail::NotReal);
        break;
    case 15:
        if (unitsFlag && UnitsFlagNamesAUnit(static_cast<std::int32_t>(*unitsFlag)) &&
            !IsNameOfUnits(static_cast<std::int32_t>(*unitsFlag), p.Content))
            return fault(FindingDetail::NotUnitName, Decimal(*unitsFlag));
        break;
    case 18:
    case 25:
        if (!IsGlobalDate(p.Content))
            return fault(FindingDetail::NotDate);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

void StructureChecks::CheckGlobal()
{
    const std::string_view text = m_globalText;
    if (text.empty())
        return;

    // The delimiters the section declares, read as the Global-section parser reads them.
    AnalysisState scratch;
    ParseGlobalSection(text, scratch);
    GlobalReader reader(text, scratch.ParamDelimiter, scratch.RecordDelimiter);

    // Each G line gives 72 columns to the text.
    const auto lineOf = [&](std::size_t position) {
        const std::size_t index = std::min(position / kGlobalTextPerLine, m_globalLines.size() - 1);
        return m_globalLines[index];
    };
    const auto columnOf = [](std::size_t position) {
        return static_cast<std::uint32_t>(position % kGlobalTextPerLine + 1);
    };

    std::optional<std::int64_t> unitsFlag;
    GlobalParameter parameter;
    std::optional<HollerithFault> fault;
    while (reader.Next(parameter, fault)) {
        if (parameter.Written.empty())
            continue;
        const auto verdict = JudgeGlobalParameter(parameter, unitsFlag);
        if (!verdict)
            continue;
        // Strings are shown by their characters, other parameters as written; the place is the
        // parameter's first character that is not a blank.
        const bool shownByCharacters =
            parameter.Number == 15 || parameter.Number == 18 || parameter.Number == 25;
        Finding finding{FindingCode::GlobalValue,
                        lineOf(parameter.FirstShown),
                        columnOf(parameter.FirstShown),
                        {Decimal(std::uint64_t{parameter.Number}),
                         Shown(shownByCharacters ? parameter.Content : parameter.Written)},
                        verdict->first};
        if (!verdict->second.empty())
            finding.Values.push_back(verdict->second);
        m_findings.Add(std::move(finding));
    }
    // Only the first broken string is reported, and no parameter after it is looked at.
    if (fault && m_repair) {
        m_repair->HollerithFault = true;
        m_repair->HollerithCountEnd = fault->CountEnd;
        m_repair->HollerithCountAt = fault->CountEnd - fault->Count.size();
        m_repair->HollerithParameter = parameter.Number;
    }
    if (fault) {
        m_findings.Add({FindingCode::GlobalHollerith,
                        lineOf(fault->CountEnd),
                        columnOf(fault->CountEnd),
                        {Decimal(std::uint64_t{parameter.Number}), std::string(fault->Count)},
                        fault->Detail});
    }
}

void StructureChecks::PlanHollerith()
{
    const RepairTracker& r = *m_repair;
    if (!r.HollerithFault || m_globalLines.empty())
        return;
    const std::string& text = m_globalText;
    AnalysisState scratch;
    GlobalFailure ignored = GlobalFailure::None;
    ParseGlobalSection(text, scratch, &ignored);
    if (scratch.ParamDelimiter.size() != 1)
        return;
    // The string runs to the next parameter delimiter after its H: its count is set to that
    // length.
    const std::size_t begin = r.HollerithCountEnd + 1;
    const std::size_t end = text.find(scratch.ParamDelimiter[0], begin);
    if (end == std::string::npos)
        return;
    const std::string old =
        text.substr(r.HollerithCountAt, r.HollerithCountEnd - r.HollerithCountAt);
    const std::string now = Decimal(std::uint64_t{end - begin});

    // The section as corrected, in 72-column lines and as the parser reads it (each line without
    // its trailing blanks): it must read as 26 parameters, and its strings whole.
    std::string lines = text;
    lines.replace(r.HollerithCountAt, old.size(), now);
    std::string parsed;
    for (std::size_t at = 0; at < text.size(); at += kGlobalTextPerLine) {
        std::string_view line = std::string_view(text).substr(at, kGlobalTextPerLine);
        std::string corrected(line);
        if (r.HollerithCountAt >= at && r.HollerithCountAt < at + kGlobalTextPerLine)
            corrected.replace(r.HollerithCountAt - at,
                              std::min(old.size(), corrected.size() - (r.HollerithCountAt - at)),
                              now);
        parsed.append(corrected.substr(0, corrected.find_last_not_of(' ') + 1));
    }
    AnalysisState check;
    GlobalFailure failure = GlobalFailure::None;
    std::size_t surplus = 0;
    if (!ParseGlobalSection(parsed, check, &failure, &surplus) || surplus != parsed.size() ||
        check.Tally(ErrorSlot::GlobalParameterCount).Found != 0)
        return;
    GlobalReader reader(lines, scratch.ParamDelimiter, scratch.RecordDelimiter);
    GlobalParameter parameter;
    std::optional<HollerithFault> fault;
    while (reader.Next(parameter, fault)) {
    }
    if (fault)
        return;

    const std::size_t lineIndex = r.HollerithCountAt / kGlobalTextPerLine;
    const std::uint64_t line = m_globalLines[lineIndex];
    const auto column = static_cast<std::uint32_t>(r.HollerithCountAt % kGlobalTextPerLine);
    const bool inPlace =
        now.size() == old.size() && (r.HollerithCountEnd - 1) / kGlobalTextPerLine == lineIndex;
    if (inPlace) {
        if (!AddPatch({line, 1, LinePatch::Kind::Field, static_cast<std::uint8_t>(column),
                       static_cast<std::uint8_t>(now.size()), now}))
            return;
    } else {
        // The count has another number of digits: the G lines are written again, 72 columns
        // each, which needs them in one block.
        for (std::size_t i = 1; i < m_globalLines.size(); ++i) {
            if (m_globalLines[i] != m_globalLines[i - 1] + 1)
                return;
        }
        if (m_repair->OutOfSectionOrder)
            return;
        m_plan->GlobalText = parsed;
    }
    m_repairs->Add({FindingCode::GlobalHollerith,
                    line,
                    column + 1,
                    {old, now, Decimal(std::uint64_t{r.HollerithParameter})}});
}

} // namespace engine

/*
 * Parses the Global section text into a GlobalSectionInfo by reading its 26 parameters strictly in
 * order. It first works out the parameter delimiter, then the record delimiter (parameter 2), and
 * stores both in the AnalysisState. Each reader cuts one parameter off the front of `rest` and
 * moves `rest` past its delimiter, so every read depends on the one before it. String parameters
 * use their Hollerith count, with 1-based positions kept within 16-bit limits. A failing string
 * read stops the parse and reports its reason through the optional `failure`; text left after
 * parameter 26 is tallied as a fault.
 */
#include "engine/checks/global_section.h"

#include "engine/base/numbers.h"
#include "engine/base/text.h"

#include <array>

namespace engine {

namespace {

// Positions and counts of the string reader are 16-bit; beyond this they can't be held.
constexpr std::int32_t kMaxPosition = 32767;

// Whether `text` holds the one-character delimiter. A longer delimiter equals no character.
bool HoldsDelimiter(std::string_view text, std::string_view delimiter)
{
    return delimiter.size() == 1 && text.find(delimiter[0]) != std::string_view::npos;
}

// Counts only a one-character delimiter; any other length counts 0, so the decimal-comma test
// further down never fires for it.
std::size_t CountDelimiters(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() != 1)
        return 0;
    std::size_t count = 0;
    for (char c : text)
        count += c == delimiter[0];
    return count;
}

// Stores the reason only when the caller passed a place for it, and always returns false, so a
// caller can record the failure and leave in one step.
bool Fail(GlobalFailure* failure, GlobalFailure reason)
{
    if (failure)
        *failure = reason;
    return false;
}

// Mid(text, start, length) with positions from 1: never reads past the end.
std::string_view Mid(std::string_view text, std::size_t start,
                     std::size_t length = std::string_view::npos)
{
    // A start one past the end gives an empty view rather than throwing; for example, Mid("AB", 3)
    // is empty.
    if (start > text.size())
        return {};
    return text.substr(start - 1, length);
}

} // namespace

std::optional<std::string> ReadStringParam(std::string_view& rest, std::string_view paramDelimiter,
                                           GlobalFailure* failure, std::string_view recordDelimiter)
{
    // `h` is looked for only before the next delimiter; `p` is its 1-based position, or 0 when the
    // field has no H, which leaves the string empty with a count of 0.
    const std::string_view field = FieldBefore(rest, paramDelimiter);
    const auto h = field.find('H');
    const std::int64_t p = h == std::string_view::npos ? 0 : static_cast<std::int64_t>(h) + 1;
    if (p > kMaxPosition) {
        Fail(failure, GlobalFailure::LetterBeyondLimit);
        return std::nullopt;
    }
    std::int64_t n = 0;
    std::string_view s;
    if (p > 0) {
        // The count is the number in front of the H, rounded to a 16-bit integer; if no number
        // reads, or it is negative, the whole parse fails.
        const auto count = RoundHalfEven(
            LeadingNumber(rest.substr(0, static_cast<std::size_t>(p - 1))), IntWidth::Bits16);
        if (!count || *count < 0) {
            Fail(failure, GlobalFailure::CountOutOfRange);
            return std::nullopt;
        }
        n = *count;
        s = Mid(rest, static_cast<std::size_t>(p + 1), static_cast<std::size_t>(n));
    }
    // `behind` is the 1-based position just after the counted characters. With rest "1H;,4HAB" we
    // get p=2, n=1 and s=";", and the character at 4 is the delimiter.
    const std::int64_t behind = p + n + 1;
    if (behind > kMaxPosition) {
        Fail(failure, GlobalFailure::StringBeyondLimit);
        return std::nullopt;
    }
    const std::string_view charBehind = Mid(rest, static_cast<std::size_t>(behind), 1);
    // A string followed by the record delimiter ends the section as written: a delimiter inside
    // it belongs to it ("23HMIL-PRF-28000B0,CLASS 1;"), and cutting it there would leave text
    // after the 26th parameter, which would pass for decimal commas.
    const bool endsSection = !recordDelimiter.empty() && charBehind == recordDelimiter;
    // Example: rest "4HAB,CD,X" reads s="AB,C", and the character at position 7 is 'D'. The string
    // is cut to "AB" with n=2, so `next` (6) resumes reading at "CD,X".
    if (charBehind != paramDelimiter && !endsSection && HoldsDelimiter(s, paramDelimiter)) {
        // The count runs past the parameter's end: keep the string up to the delimiter.
        s = FieldBefore(s, paramDelimiter);
        n = static_cast<std::int64_t>(s.size());
    }
    // Skips the string and the one character after it, which is normally the delimiter.
    const std::int64_t next = p + n + 2;
    if (next > kMaxPosition) {
        Fail(failure, GlobalFailure::StringBeyondLimit);
        return std::nullopt;
    }
    std::string result(s);
    rest = Mid(rest, static_cast<std::size_t>(next));
    return result;
}

// Converts the whole field before the delimiter; `rest` moves on even when that field does not
// read as an integer.
std::int16_t ReadIntegerParam(std::string_view& rest, std::string_view paramDelimiter)
{
    const std::int16_t value = WholeFieldInteger(FieldBefore(rest, paramDelimiter));
    rest = FieldAfter(rest, paramDelimiter);
    return value;
}

double ReadRealParam(std::string_view& rest, std::string_view paramDelimiter)
{
    const double value = WholeFieldReal(FieldBefore(rest, paramDelimiter));
    rest = FieldAfter(rest, paramDelimiter);
    return value;
}

// Flags 1 to 11 select entry flag-1; anything else gives "Unknown".
std::string_view VersionTextOf(std::int16_t versionFlag)
{
    static constexpr std::array<std::string_view, 11> kTexts = {"Version 1.0",
                                                                "ANSI Y14.26M - 1981",
                                                                "Version 2.0",
                                                                "Version 3.0",
                                                                "ASME/ANSI Y14.26M - 1987",
                                                                "Version 4.0",
                                                                "ASME Y14.26M - 1989",
                                                                "Version 5.0",
                                                                "Version 5.1",
                                                                "Version 5.2",
                                                                "Version 5.3"};
    if (versionFlag >= 1 && versionFlag <= 11)
        return kTexts[static_cast<std::size_t>(versionFlag - 1)];
    return "Unknown";
}

// Flags 0 to 7 index the table directly.
std::string_view DraftingStandardTextOf(std::int16_t draftingStandardFlag)
{
    static constexpr std::array<std::string_view, 8> kTexts = {"None", "ISO", "AFNOR", "ANSI",
                                                               "BSI",  "CSA", "DIN",   "JIS"};
    if (draftingStandardFlag >= 0 && draftingStandardFlag <= 7)
        return kTexts[static_cast<std::size_t>(draftingStandardFlag)];
    return "Unknown";
}

std::optional<GlobalSectionInfo> ParseGlobalSection(std::string_view g, AnalysisState& state,
                                                    GlobalFailure* failure, std::size_t* surplus)
{
    // Stays at the full size unless text remains after parameter 26; in that case it is set to
    // where that text starts.
    if (surplus)
        *surplus = g.size();
    // The parameter delimiter is declared as "1H" and the character, then a delimiter.
    const auto declared = RoundHalfEven(LeadingNumber(FieldBefore(g, "H")), IntWidth::Bits16);
    if (!declared || *declared < 0) {
        Fail(failure, GlobalFailure::DelimiterDeclarationOutOfRange);
        return std::nullopt;
    }
    // The declared count sets how many characters after "1H" form the delimiter. "1H,,1H;," gives
    // "," and reading continues at position 5. A count other than 1 yields a delimiter that the
    // other helpers treat as matching no character.
    state.ParamDelimiter = std::string(Mid(g, 3, static_cast<std::size_t>(*declared)));
    std::string_view rest;
    if (state.ParamDelimiter.empty()) {
        // Parameter 1 left empty: only its delimiter stands before parameter 2.
        state.ParamDelimiter.assign(1, ',');
        // With g ",,..." the default ',' is used, and parameter 2 is read from position 2, where
        // its own empty field ends at the next ','.
        rest = Mid(g, 2);
    } else {
        rest = Mid(g, 5);
    }
    const std::string_view pd = state.ParamDelimiter;

    GlobalSectionInfo info;
    info.ParamDelimiterChar = state.ParamDelimiter;

    // Parameter 2 is read before the record delimiter is known; the later strings know it.
    std::string_view rd;
    // `rd` is captured by reference, so later string reads see the record delimiter once it has
    // been set below.
    auto readString = [&](std::string& field) {
        auto value = ReadStringParam(rest, pd, failure, rd);
        if (!value)
            return false;
        field = std::move(*value);
        return true;
    };

    std::string recordDelimiter;
    if (!readString(recordDelimiter))
        return std::nullopt;
    // An empty parameter 2 defaults the record delimiter to ';'.
    if (recordDelimiter.empty())
        recordDelimiter.push_back(';');
    state.RecordDelimiter = recordDelimiter;
    info.RecordDelimiterChar = state.RecordDelimiter;
    rd = state.RecordDelimiter;

    // The reads follow parameter numbers 3 to 26 in order; the first string that fails ends the
    // parse with its reason already stored.
    if (!readString(info.SenderProductId) || !readString(info.IgesFileName) ||
        !readString(info.NativeSystemId) || !readString(info.PreprocessorVersion))
        return std::nullopt;
    info.IntegerBits = ReadIntegerParam(rest, pd);
    info.SingleMaxPower = ReadIntegerParam(rest, pd);
    info.SingleDigits = ReadIntegerParam(rest, pd);
    info.DoubleMaxPower = ReadIntegerParam(rest, pd);
    info.DoubleDigits = ReadIntegerParam(rest, pd);
    if (!readString(info.ReceiverProductId))
        return std::nullopt;
    info.ModelScale = ReadRealParam(rest, pd);
    info.UnitsFlag = ReadIntegerParam(rest, pd);
    if (!readString(info.UnitsName))
        return std::nullopt;
    info.LineWeightGradations = ReadIntegerParam(rest, pd);
    info.MaxLineWeight = ReadRealParam(rest, pd);
    if (!readString(info.CreationDate))
        return std::nullopt;
    info.MinResolution = ReadRealParam(rest, pd);
    info.MaxCoordinate = ReadRealParam(rest, pd);
    if (!readString(info.AuthorName) || !readString(info.AuthorOrganization))
        return std::nullopt;
    info.VersionFlag = ReadIntegerParam(rest, pd);
    info.DraftingStandardFlag = ReadIntegerParam(rest, pd);
    if (!readString(info.ModifiedDate) || !readString(info.ApplicationProtocol))
        return std::nullopt;

    info.VersionText = std::string(VersionTextOf(info.VersionFlag));
    info.DraftingStandardText = std::string(DraftingStandardTextOf(info.DraftingStandardFlag));

    // Text after the 26th parameter is a fault; with more than 26 delimiters in all it suggests
    // reals written with decimal commas, which split each real in two.
    if (!rest.empty()) {
        if (surplus)
            *surplus = static_cast<std::size_t>(rest.data() - g.data());
        CountFault(state.ErrorTally, ErrorSlot::GlobalParameterCount);
        // Besides the surplus text itself, more than 26 parameter delimiters in the whole section
        // also sets CommaDecimals.
        if (CountDelimiters(g, pd) > 26)
            state.CommaDecimals = true;
    }
    return info;
}

} // namespace engine

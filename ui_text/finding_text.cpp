#include "ui_text/finding_text.h"

#include "ui_text/texts.h"

#include <array>
#include <optional>
#include <string>

namespace ui_text {

namespace {

using engine::FindingCode;
using engine::FindingDetail;

struct CaseText
{
    FindingCode Code;
    FindingDetail Detail;
    std::int32_t Number;
};

// The texts of the cases other than each code's usual one.
constexpr std::array<CaseText, 39> kCaseTexts = {{
    {FindingCode::StartMissing, FindingDetail::Compressed, 3110},
    {FindingCode::TerminateCount, FindingDetail::Unreadable, 3111},
    {FindingCode::SequenceNumber, FindingDetail::Unreadable, 3112},
    {FindingCode::DirectoryPointer, FindingDetail::LineCount, 3113},
    {FindingCode::DirectoryPointer, FindingDetail::MissingLine, 3114},
    {FindingCode::DirectoryPointer, FindingDetail::BackPointers, 3115},
    {FindingCode::ParameterBackPointer, FindingDetail::NoEntry, 3116},
    {FindingCode::ParameterBackPointer, FindingDetail::OutsideRange, 3117},
    {FindingCode::ParameterType, FindingDetail::Unreadable, 3118},
    {FindingCode::GlobalHollerith, FindingDetail::NoDelimiter, 3119},
    {FindingCode::GlobalValue, FindingDetail::NotReal, 3120},
    {FindingCode::GlobalValue, FindingDetail::NotAboveZero, 3121},
    {FindingCode::GlobalValue, FindingDetail::NotOneToEleven, 3122},
    {FindingCode::GlobalValue, FindingDetail::NotUnitName, 3123},
    {FindingCode::GlobalValue, FindingDetail::NotDate, 3124},
    {FindingCode::GlobalValue, FindingDetail::NotZeroToSeven, 3125},
    {FindingCode::DirectoryPointer, FindingDetail::NoBackPointer, 3126},
    {FindingCode::DirectoryPointer, FindingDetail::Scattered, 3127},
    {FindingCode::ParameterBackPointer, FindingDetail::UnreadableInRange, 3128},
    {FindingCode::ParameterBackPointer, FindingDetail::NoEntryInRange, 3129},
    {FindingCode::ParameterBackPointer, FindingDetail::OutsideRangeInRange, 3130},
    {FindingCode::GlobalValue, FindingDetail::NotHollerith, 3131},
    {FindingCode::NoSectionLetter, FindingDetail::EmptyAfterTerminate, 3132},
    {FindingCode::NoSectionLetter, FindingDetail::EndOfFileMark, 3133},
    {FindingCode::NoSectionLetter, FindingDetail::ShortRecord, 3134},
    {FindingCode::NoSectionLetter, FindingDetail::ShiftedLetter, 3170},
    {FindingCode::ParameterSyntax, FindingDetail::StringPastEnd, 3135},
    {FindingCode::ParameterSyntax, FindingDetail::NoDelimiterAfter, 3136},
    {FindingCode::ParameterKind, FindingDetail::NotInteger, 3137},
    {FindingCode::ParameterKind, FindingDetail::NotString, 3138},
    {FindingCode::ParameterKind, FindingDetail::NotLogical, 3139},
    {FindingCode::ParameterPointer, FindingDetail::WrongType, 3140},
    {FindingCode::ParameterPointer, FindingDetail::ZeroPointer, 3141},
    {FindingCode::ParameterPointer, FindingDetail::NegativePointer, 3142},
    {FindingCode::DirectoryField, FindingDetail::WrongType, 3143},
    {FindingCode::SplineValues, FindingDetail::KnotDecreasing, 3144},
    {FindingCode::SplineValues, FindingDetail::WeightNotPositive, 3145},
    {FindingCode::SplineNormal, FindingDetail::ZeroNormal, 3146},
    {FindingCode::SubordinateSwitch, FindingDetail::Independent, 3147},
}};

// The entity codes: their values begin with the entry's number and its entity type, and their
// message is put after "Entity 57 (Rational B-Spline Curve, type 126): ".
constexpr std::int32_t kEntityPrefixText = 9140;
constexpr std::int32_t kEntityPrefixWithoutNameText = 9141;
// The names of the entity types, 2000 + the type; "Unknow" where the table has none.
constexpr std::int32_t kFirstEntityTypeName = 2000;
constexpr std::int32_t kLastEntityTypeName = 2516;

bool IsEntityCode(FindingCode code)
{
    return engine::IndexOf(code) >= engine::IndexOf(FindingCode::ParameterSyntax);
}

std::string WithEntity(const engine::Finding& finding, std::string message, Language language)
{
    if (finding.Values.size() < 2)
        return message;
    const std::string& type = finding.Values[1];
    std::optional<std::string> name;
    int number = -1;
    if (!type.empty() && type.size() <= 4 &&
        type.find_first_not_of("0123456789") == std::string::npos)
        number = std::stoi(type);
    if (number >= 0 && kFirstEntityTypeName + number <= kLastEntityTypeName)
        name = LoadText(kFirstEntityTypeName + number, language);
    if (name && *name != "Unknow" && *name != "Inconnue") {
        const auto text = LoadText(kEntityPrefixText, language);
        if (text)
            return FillPlaceholders(*text,
                                    {std::string_view(finding.Values[0]), std::string_view(*name),
                                     std::string_view(type), std::string_view(message)});
    }
    const auto text = LoadText(kEntityPrefixWithoutNameText, language);
    if (!text)
        return message;
    return FillPlaceholders(*text, {std::string_view(finding.Values[0]), std::string_view(type),
                                    std::string_view(message)});
}

} // namespace

std::int32_t FindingTextNumber(FindingCode code, FindingDetail detail)
{
    for (const auto& text : kCaseTexts) {
        if (text.Code == code && text.Detail == detail)
            return text.Number;
    }
    return kFirstFindingText + static_cast<std::int32_t>(engine::IndexOf(code));
}

std::int32_t RepairTextNumber(FindingCode code, FindingDetail detail)
{
    if (code == FindingCode::SequenceNumber && detail == FindingDetail::MovedLines)
        return 3400;
    if (code == FindingCode::DirectoryPointer && detail == FindingDetail::LineCount)
        return 3401;
    if (detail == FindingDetail::ShiftedLetter)
        return 3402;
    return kFirstRepairText + static_cast<std::int32_t>(engine::IndexOf(code));
}

std::string FormatRepair(const engine::Finding& repair, Language language)
{
    const auto text = LoadText(RepairTextNumber(repair.Code, repair.Detail), language);
    if (!text)
        return std::string(engine::CodeName(repair.Code));
    return FillPlaceholders(*text, repair.Values);
}

std::string FormatFinding(const engine::Finding& finding, Language language)
{
    const auto text = LoadText(FindingTextNumber(finding.Code, finding.Detail), language);
    if (!text)
        return std::string(engine::CodeName(finding.Code));
    std::string message = FillPlaceholders(*text, finding.Values);
    if (IsEntityCode(finding.Code))
        return WithEntity(finding, std::move(message), language);
    return message;
}

std::string FormatFindingLine(const engine::Finding& finding, Language language)
{
    std::string message = FormatFinding(finding, language);
    if (finding.Line == 0)
        return message;
    const auto text = LoadText(kFindingLineText, language);
    const std::string values[] = {std::to_string(finding.Line), std::move(message)};
    if (!text)
        return values[0] + ": " + values[1];
    return FillPlaceholders(*text, values);
}

} // namespace ui_text

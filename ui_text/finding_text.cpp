#include "ui_text/finding_text.h"

#include "ui_text/texts.h"

#include <array>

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
constexpr std::array<CaseText, 26> kCaseTexts = {{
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
}};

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
    return FillPlaceholders(*text, finding.Values);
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

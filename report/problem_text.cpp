/*
 * Turns the engine's stopping reasons, conversion outcomes and system errors into worded messages
 * taken from a lookup of numbered texts. Wording binds the lookup to a fallback code used when a
 * text is missing, and it fills placeholders; WithCause appends a cause using the pattern of
 * kWithCause. ProblemText picks a text for each ScanStatus and adds the shown path, the target and
 * SystemErrorText's wording of the error. For a failed conversion, ProblemText puts
 * ConversionText's message inside its own. Outcomes that are not failures give an empty string.
 */
#include "report/problem_text.h"

#include "ui_text/texts.h"

#include <array>

namespace report {

namespace {

using engine::ConversionStatus;
using engine::GlobalFailure;
using engine::ScanStatus;

// A failure and its cause: "%1: %2".
constexpr std::int32_t kWithCause = 9224;

// Words a text of the table, filled with `values`; the code stands in for a missing text.
class Wording
{
  public:
    // Holds the lookup by reference, so a Wording must not outlive the TextLookup it was built
    // from; each one here lives within a single call.
    Wording(const TextLookup& texts, std::string_view code) : m_texts(texts), m_code(code) {}

    // TextOr looks the number up and falls back on this Wording's code; the values then fill %1,
    // %2 and on in order.
    std::string operator()(std::int32_t number, std::initializer_list<std::string_view> values = {})
    {
        return ui_text::FillPlaceholders(TextOr(m_texts, number, m_code), values);
    }

    // `text`, then the cause after it when there is one.
    std::string WithCause(std::string text, const std::string& cause)
    {
        // An empty cause, which SystemErrorText gives when there is no error, leaves the text
        // alone, so no dangling separator appears.
        if (cause.empty())
            return text;
        // With the fallback pattern, "cannot open x" and "denied" give "cannot open x: denied".
        return ui_text::FillPlaceholders(TextOr(m_texts, kWithCause, "%1: %2"), {text, cause});
    }

  private:
    const TextLookup& m_texts;
    std::string_view m_code;
};

// The text of each kind of SystemErrorKind, in its order: 9251 to 9279 for the system's answers,
// 9231 (the conversion's own "not an ordinary file"), 9280, and 9250 ("system error %1") for
// Other.
constexpr std::array<std::int32_t, 33> kSystemErrorTexts = {
    0,    9251, 9252, 9253, 9254, 9255, 9256, 9257, 9258, 9259, 9260,
    9261, 9262, 9263, 9264, 9265, 9266, 9267, 9268, 9269, 9270, 9271,
    9272, 9273, 9274, 9275, 9276, 9277, 9278, 9279, 9231, 9280, 9250,
};
// Adding a SystemErrorKind without adding its text here stops the build, since the array must end
// at Other.
static_assert(kSystemErrorTexts.size() ==
              static_cast<std::size_t>(engine::SystemErrorKind::Other) + 1);

// Chooses a text for what the global section parser could not read; None, and any value not named,
// take 9203.
std::int32_t GlobalFailureText(GlobalFailure failure)
{
    switch (failure) {
    case GlobalFailure::DelimiterDeclarationOutOfRange:
        return 9204;
    case GlobalFailure::LetterBeyondLimit:
        return 9205;
    case GlobalFailure::CountOutOfRange:
        return 9206;
    case GlobalFailure::StringBeyondLimit:
        return 9207;
    case GlobalFailure::None:
        break;
    }
    return 9203;
}

} // namespace

std::string SystemErrorText(const engine::SystemError& error, const TextLookup& texts)
{
    // No error gives an empty string, which WithCause takes as no cause.
    if (!error)
        return {};
    const auto kind = static_cast<std::size_t>(error.Kind);
    // A kind past the table falls back to 9250; in every case the error's code, as a decimal
    // string, is the only value passed.
    const std::int32_t number = kind < kSystemErrorTexts.size() ? kSystemErrorTexts[kind] : 9250;
    return ui_text::FillPlaceholders(TextOr(texts, number, "system error %1"),
                                     {std::to_string(error.Code)});
}

std::string ConversionText(ConversionStatus status, const std::string& rawPath,
                           const engine::SystemError& error, const TextLookup& texts,
                           const NameText& names)
{
    // Names pass through `names` before they are placed in a text, so the path appears as NameText
    // renders it.
    const std::string path = names(rawPath);
    const std::string detail = SystemErrorText(error, texts);
    Wording words(texts, "conversion-failed");
    switch (status) {
    case ConversionStatus::Converted:
    case ConversionStatus::NothingToConvert:
        // Converted and NothingToConvert are not failures, so they have no text.
        return {};
    case ConversionStatus::NoSuchFile:
        return words(9230);
    case ConversionStatus::NotOrdinaryFile:
        return words(9231);
    case ConversionStatus::CannotExamineFile:
        return words.WithCause(words(9232), detail);
    case ConversionStatus::InputLocked:
        return words(9220, {path});
    case ConversionStatus::CannotFollowLink:
        return words.WithCause(words(9211), detail);
    case ConversionStatus::CannotExamine:
        return words.WithCause(words(9210, {path}), detail);
    case ConversionStatus::TargetNotOrdinary:
        return words(9233, {path});
    case ConversionStatus::CannotOpen:
        return words.WithCause(words(9213, {path}), detail);
    case ConversionStatus::CannotRead:
        return words.WithCause(words(9234, {path}), detail);
    case ConversionStatus::TemporaryInTheWay:
        return words(9235, {path});
    case ConversionStatus::CannotRemoveStale:
        return words.WithCause(words(9236, {path}), detail);
    case ConversionStatus::CannotCreateTemporary:
        return words.WithCause(words(9237, {path}), detail);
    case ConversionStatus::CannotWrite:
        return words.WithCause(words(9238, {path}), detail);
    case ConversionStatus::InputChanged:
        return words(9239, {path});
    case ConversionStatus::CannotReplace:
        return words.WithCause(words(9240, {path}), detail);
    }
    // Reached only for a value outside the enumeration, since every case returns; when text 0 is
    // missing, "conversion-failed" stands in.
    return words(0);
}

std::string ProblemText(const engine::ScanProblem& problem, const TextLookup& texts,
                        const NameText& names)
{
    // The status's stable code is the fallback for every text of this problem.
    Wording words(texts, engine::StatusCode(problem.Status));
    const std::string path = names(problem.Path);
    const std::string target = names(problem.Target);
    const std::string detail = SystemErrorText(problem.Error, texts);
    switch (problem.Status) {
    case ScanStatus::Complete:
        return {};
    case ScanStatus::SequenceNumberOutOfRange:
        return words(9200);
    case ScanStatus::EntityTypeOutOfRange:
        return words(9201);
    case ScanStatus::NegativeEntityType:
        return words(9202);
    case ScanStatus::GlobalSectionUnreadable:
        // What the parser could not read, in the section's own terms.
        return words(GlobalFailureText(problem.Global));
    case ScanStatus::ReadFailed:
        return words.WithCause(words(9208), detail);
    case ScanStatus::CopyWriteFailed:
        return words.WithCause(words(9209), detail);
    case ScanStatus::CannotExamine:
        return words.WithCause(words(9210, {path}), detail);
    case ScanStatus::CannotFollowLink:
        // Two causes are nested. With detail "denied" the message is text 9210 (with the path),
        // then text 9211, then "denied", each joined by the kWithCause pattern; without detail it
        // ends at text 9211.
        return words.WithCause(words(9210, {path}), words.WithCause(words(9211), detail));
    case ScanStatus::LinkWithoutName:
        return words.WithCause(words(9210, {path}), words(9212));
    case ScanStatus::CannotOpenInput:
        return words.WithCause(words(9213, {path}), detail);
    case ScanStatus::CopyNameTaken:
        return words(9214, {path});
    case ScanStatus::CannotCreateCopy:
        return words.WithCause(words(9215, {path}), detail);
    case ScanStatus::CannotFinishCopy:
        return words.WithCause(words(9216, {path}), detail);
    case ScanStatus::CannotPublishCopy:
        return words.WithCause(words(9217, {path}), detail);
    case ScanStatus::CannotRemoveCopy:
        return words.WithCause(words(9218, {path}), detail);
    // Both renames share one text, with the path and the target as its two values.
    case ScanStatus::CannotRenameToBackup:
    case ScanStatus::CannotRenameCopyToInput:
        return words.WithCause(words(9219, {path, target}), detail);
    case ScanStatus::InputLocked:
        return words(9220, {path});
    case ScanStatus::InputChanged:
        return words(9221, {path});
    case ScanStatus::NotIges:
        return words(9225);
    case ScanStatus::ConversionFailed:
        // ConversionText's whole message, cause included, fills the one placeholder.
        return words(
            9222, {ConversionText(problem.Conversion, problem.Path, problem.Error, texts, names)});
    case ScanStatus::OutOfResources:
        return words(9223);
    case ScanStatus::Cancelled:
        return words(9175);
    }
    // Reached only for a value outside the enumeration, since every case returns.
    return words(0);
}

} // namespace report

/*
 * Walks the fixed step table, fetching each text from the source and setting it on its window's
 * control, then fills the analysis names; the first failure stops everything and is returned as a
 * sentence.
 */
#include "ui_text/interface_texts.h"

namespace ui_text {
namespace {

std::string_view WindowName(TextWindow window)
{
    switch (window) {
    case TextWindow::ReleaseMain:
        return "ReleaseMain";
    case TextWindow::frmAbout:
        return "frmAbout";
    case TextWindow::frmTip:
        return "frmTip";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

} // namespace

std::optional<std::string> ApplyInterfaceTexts(TextTargets& targets, const TextSource& source,
                                               engine::AnalysisState& state)
{
    for (const InterfaceTextStep& step : kInterfaceTextSteps) {
        const auto text = source(step.Number);
        if (!text)
            return Describe(MissingText{step.Number});
        TextTarget* window = targets.Window(step.Window);
        if (window == nullptr)
            return "the window " + std::string(WindowName(step.Window)) + " can't be created";
        if (!window->SetControlText(step.Control, step.Role, *text)) {
            return "the control " + std::string(WindowName(step.Window)) + "." +
                   std::string(step.Control.empty() ? "(window)" : step.Control) +
                   " does not take text " + std::to_string(step.Number);
        }
    }
    // Runs only after every window step succeeded, so a window failure leaves the analysis names
    // untouched.
    if (const auto missing = FillAnalysisNames(state, source))
        return Describe(*missing);
    return std::nullopt;
}

} // namespace ui_text

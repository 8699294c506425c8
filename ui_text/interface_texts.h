#pragma once

// ApplyInterfaceTexts: puts the string table's texts on the windows once, at start-up, and fills
// the analysis state's tally labels and entity names. The order of the steps is fixed by the
// table below; the windows are reached through a small interface, so the order and the stop at
// the first failure are tested without widgets.

#include "engine/record/analysis.h"
#include "ui_text/texts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui_text {

// The windows that take texts: the main window, the About window and the information window.
enum class TextWindow
{
    ReleaseMain,
    frmAbout,
    frmTip,
};

enum class TextRole
{
    Caption,
    Tooltip,
};

struct InterfaceTextStep
{
    TextWindow Window;
    std::string_view Control; // "" for the window itself
    TextRole Role;
    std::int32_t Number;
};

// The steps, in the order they are applied.
inline constexpr std::array<InterfaceTextStep, 21> kInterfaceTextSteps = {{
    {TextWindow::ReleaseMain, "", TextRole::Caption, 100},
    {TextWindow::ReleaseMain, "mnuOpen", TextRole::Caption, 105},
    {TextWindow::ReleaseMain, "mnuFichier", TextRole::Caption, 101},
    {TextWindow::ReleaseMain, "mnuSave", TextRole::Caption, 102},
    {TextWindow::ReleaseMain, "mnuConfig", TextRole::Caption, 103},
    {TextWindow::ReleaseMain, "mnuExit", TextRole::Caption, 104},
    {TextWindow::ReleaseMain, "mnuVisuOption", TextRole::Caption, 120},
    {TextWindow::ReleaseMain, "mnuOption", TextRole::Caption, 121},
    {TextWindow::ReleaseMain, "mnuVisuVersion", TextRole::Caption, 122},
    {TextWindow::ReleaseMain, "mnuAbout", TextRole::Caption, 140},
    {TextWindow::ReleaseMain, "FrameOption", TextRole::Caption, 300},
    {TextWindow::ReleaseMain, "CheckClose", TextRole::Caption, 320},
    {TextWindow::ReleaseMain, "CheckClose", TextRole::Tooltip, 321},
    {TextWindow::ReleaseMain, "CheckCopieFichier", TextRole::Caption, 322},
    {TextWindow::ReleaseMain, "CheckCopieFichier", TextRole::Tooltip, 323},
    {TextWindow::ReleaseMain, "CheckConvertUnix2Dos", TextRole::Caption, 324},
    {TextWindow::ReleaseMain, "CheckConvertUnix2Dos", TextRole::Tooltip, 325},
    {TextWindow::frmAbout, "", TextRole::Caption, 501},
    {TextWindow::frmAbout, "lblLangue", TextRole::Caption, 1},
    {TextWindow::frmTip, "", TextRole::Caption, 400},
    {TextWindow::frmTip, "Label1", TextRole::Caption, 401},
}};

// A window whose controls take texts.
class TextTarget
{
  public:
    virtual ~TextTarget() = default;
    // Sets the caption or tooltip of the control named `control` ("" for the window). `text` is
    // UTF-8, "&" marks an access key where the control has one. False when there is no such
    // control or it takes no such text.
    virtual bool SetControlText(std::string_view control, TextRole role,
                                const std::string& text) = 0;
};

// Where the windows are found. The About and information windows are created, hidden, the first
// time they are asked for (their own load handlers run then).
class TextTargets
{
  public:
    virtual ~TextTargets() = default;
    // Null when the window can't be had.
    virtual TextTarget* Window(TextWindow window) = 0;
};

// Applies the steps of kInterfaceTextSteps in order, then fills the tally labels and entity
// names of `state` (FillAnalysisNames). The first step that fails (a missing text, a missing
// window or control) ends it: what was set before stays, and the failure is answered as a
// sentence. Nothing when every step was done.
std::optional<std::string> ApplyInterfaceTexts(TextTargets& targets, const TextSource& source,
                                               engine::AnalysisState& state);

} // namespace ui_text

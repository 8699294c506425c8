/*
 * Tests ApplyInterfaceTexts against a recording fake that logs texts instead of touching widgets,
 * checking step order, which windows are asked for and where a failure stops, then tests
 * WidgetTextTarget on real Qt widgets. Each fake Target appends to its owner's shared Log unless
 * its control name equals Refuse.
 */
#include "ui_text/interface_texts.h"
#include "ui_text/widget_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ui_text {
namespace {

// One recorded SetControlText call; defaulted equality lets a whole log entry be compared in one
// EXPECT_EQ.
struct SetText
{
    TextWindow Window;
    std::string Control;
    TextRole Role;
    std::string Text;

    bool operator==(const SetText&) const = default;
};

// Stands in for the real windows: it never fails to give a window, so only a missing text or a
// refused control can end a run.
class RecordingTargets final : public TextTargets
{
    class Target final : public TextTarget
    {
      public:
        Target(RecordingTargets& owner, TextWindow window) : m_owner(owner), m_window(window) {}
        bool SetControlText(std::string_view control, TextRole role,
                            const std::string& text) override
        {
            // A control named like Refuse is reported as not taking text, which is how a test
            // makes one step fail.
            if (m_owner.Refuse == control)
                return false;
            m_owner.Log.push_back({m_window, std::string(control), role, text});
            return true;
        }

      private:
        RecordingTargets& m_owner;
        TextWindow m_window;
    };

  public:
    TextTarget* Window(TextWindow window) override
    {
        // try_emplace builds a Target only on a window's first request, so Created lists each
        // window once, in the order ApplyInterfaceTexts first reached it.
        auto [at, created] = m_targets.try_emplace(window, *this, window);
        if (created)
            Created.push_back(window);
        return &at->second;
    }

    std::vector<SetText> Log;
    std::vector<TextWindow> Created;
    // No control in kInterfaceTextSteps is named "-", so by default nothing is refused.
    std::string Refuse = "-";

  private:
    std::map<TextWindow, Target> m_targets;
};

// A source that reads the neutral table, so the expected texts do not depend on the environment.
TextSource Neutral()
{
    return [](std::int32_t number) { return LoadText(number, Language::Neutral); };
}

TEST(ApplyInterfaceTextsTest, SetsEveryTextInOrderThenTheAnalysisNames)
{
    RecordingTargets targets;
    engine::AnalysisState state;
    EXPECT_EQ(ApplyInterfaceTexts(targets, Neutral(), state), std::nullopt);

    // One log entry per step proves no step was skipped; the analysis names go to state, not to
    // the log.
    ASSERT_EQ(targets.Log.size(), kInterfaceTextSteps.size());
    EXPECT_EQ(targets.Log.front(),
              (SetText{TextWindow::ReleaseMain, "", TextRole::Caption, "Brevantix"}));
    EXPECT_EQ(targets.Log[1],
              (SetText{TextWindow::ReleaseMain, "mnuOpen", TextRole::Caption, "&Open"}));
    EXPECT_EQ(targets.Log[12],
              (SetText{TextWindow::ReleaseMain, "CheckClose", TextRole::Tooltip,
                       "Close automaticaly the program after the anlayse/conversion"}));
    EXPECT_EQ(targets.Log[17],
              (SetText{TextWindow::frmAbout, "", TextRole::Caption, "About this application"}));
    EXPECT_EQ(targets.Log[18],
              (SetText{TextWindow::frmAbout, "lblLangue", TextRole::Caption, "Neutre"}));
    EXPECT_EQ(targets.Log.back(),
              (SetText{TextWindow::frmTip, "Label1", TextRole::Caption, "Information .."}));
    // Windows are asked for step by step, so this order follows the table: the main window's 17
    // steps, then About, then the information window.
    EXPECT_EQ(targets.Created, (std::vector<TextWindow>{TextWindow::ReleaseMain,
                                                        TextWindow::frmAbout, TextWindow::frmTip}));
    EXPECT_EQ(state.Tally(engine::ErrorSlot::LineTooLong).Label, "Line longer than 80 Characteres");
    EXPECT_EQ(state.EntityNames[110], "Line");
}

TEST(ApplyInterfaceTextsTest, FirstFailureEndsItAndWhatWasSetStays)
{
    {
        SCOPED_TRACE("a missing text");
        RecordingTargets targets;
        engine::AnalysisState state;
        const TextSource lacking320 = [](std::int32_t n) {
            return n == 320 ? std::nullopt : LoadText(n, Language::Neutral);
        };
        EXPECT_EQ(ApplyInterfaceTexts(targets, lacking320, state),
                  "text 320 is missing from the string table");
        // Text 320 belongs to the twelfth step, so the eleven steps before it, ending at
        // FrameOption, were logged and the analysis names never started.
        EXPECT_EQ(targets.Log.size(), 11u);
        EXPECT_EQ(targets.Log.back().Control, "FrameOption");
        EXPECT_TRUE(state.Tally(engine::ErrorSlot::MissingTLine).Label.empty());
        EXPECT_TRUE(state.EntityNames[110].empty());
        EXPECT_EQ(targets.Created, (std::vector<TextWindow>{TextWindow::ReleaseMain}));
    }
    {
        SCOPED_TRACE("a missing control");
        RecordingTargets targets;
        // lblLangue is the step at index 18, so steps 0 to 17 are logged before it is refused.
        targets.Refuse = "lblLangue";
        engine::AnalysisState state;
        EXPECT_EQ(ApplyInterfaceTexts(targets, Neutral(), state),
                  "the control frmAbout.lblLangue does not take text 1");
        EXPECT_EQ(targets.Log.size(), 18u);
    }
    {
        SCOPED_TRACE("a missing entity name");
        RecordingTargets targets;
        engine::AnalysisState state;
        const TextSource lacking2200 = [](std::int32_t n) {
            return n == 2200 ? std::nullopt : LoadText(n, Language::Neutral);
        };
        // Every window step passes, then FillAnalysisNames stops at 2200, entity name 200: name
        // 199 stays set, name 200 stays empty.
        EXPECT_EQ(ApplyInterfaceTexts(targets, lacking2200, state),
                  "text 2200 is missing from the string table");
        EXPECT_EQ(state.EntityNames[199], "Unknow");
        EXPECT_TRUE(state.EntityNames[200].empty());
    }
}

// Exercises the real widget target: menus and group boxes take titles, actions and check boxes
// take text, and an empty control name sets the window's own title.
TEST(WidgetTextsTest, CaptionsAndTooltipsGoWhereTheControlShowsThem)
{
    QWidget window;
    auto* menu = new QMenu(&window);
    menu->setObjectName("mnuFichier");
    auto* action = new QAction(&window);
    action->setObjectName("mnuOpen");
    auto* group = new QGroupBox(&window);
    group->setObjectName("FrameOption");
    auto* box = new QCheckBox(group);
    box->setObjectName("CheckClose");
    auto* label = new QLabel(&window);
    label->setObjectName("lblLangue");

    WidgetTextTarget target(&window);
    EXPECT_TRUE(target.SetControlText("", TextRole::Caption, "Brevantix"));
    EXPECT_TRUE(target.SetControlText("mnuFichier", TextRole::Caption, "&Fichier"));
    EXPECT_TRUE(target.SetControlText("mnuOpen", TextRole::Caption, "&Ouvrir Fichier"));
    EXPECT_TRUE(target.SetControlText("FrameOption", TextRole::Caption, "Options"));
    EXPECT_TRUE(target.SetControlText("CheckClose", TextRole::Caption, "Fermer"));
    EXPECT_TRUE(
        target.SetControlText("CheckClose", TextRole::Tooltip, "Ferme le programme apr\xC3\xA9s"));
    EXPECT_TRUE(target.SetControlText("lblLangue", TextRole::Caption,
                                      "Fran\xC3\xA7"
                                      "ais"));
    EXPECT_FALSE(target.SetControlText("mnuMissing", TextRole::Caption, "x"));

    EXPECT_EQ(window.windowTitle(), "Brevantix");
    EXPECT_EQ(menu->title(), "&Fichier");
    EXPECT_EQ(action->text(), "&Ouvrir Fichier");
    EXPECT_EQ(group->title(), "Options");
    EXPECT_EQ(box->text(), "Fermer");
    EXPECT_EQ(box->toolTip(), QString::fromUtf8("Ferme le programme apr\xC3\xA9s"));
    EXPECT_EQ(label->text(), QString::fromUtf8("Fran\xC3\xA7"
                                               "ais"));

    // After Reset with null the target has no window, so even the window's own caption is refused.
    target.Reset(nullptr);
    EXPECT_FALSE(target.SetControlText("", TextRole::Caption, "x"));
}

} // namespace
} // namespace ui_text

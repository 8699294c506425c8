/*
 * Tests the start-up decimal separator check and its fix against a fake registry, a recording
 * message sink and a recording launcher. A parameterised suite gives test_decimal stored values of
 * several types and contents. Only a REG_SZ holding exactly one point, with or without its
 * terminating NUL, passes silently; every other case shows one message and writes nothing. The fix
 * tests share one event log between sink and launcher, so the order of messages and launches can
 * be checked, including a refused key creation that is shown before the panel is still launched.
 */
#include "test_support.h"

#include "settings/decimal_check.h"
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace settings::testing {
namespace {

const std::string kKey = "Control Panel\\International";
const std::string kMessage = "Erreur le charactère de la décimal n'est pas un point";
const std::string kPanel = "rundll32 shell32,Control_RunDLL intl.cpl";

struct SeparatorCase
{
    const char* name;
    std::optional<FakeRegistry::Value> stored; // nothing: the value is missing
    // Only read when `stored` is empty: true leaves the key present but without sDecimal, false
    // leaves no key at all.
    bool keyExists;
    // The result expected from test_decimal: true when the separator is rejected.
    bool wrong;
};

class TestDecimal : public ::testing::TestWithParam<SeparatorCase>
{
};

TEST_P(TestDecimal, AcceptsOnlyAPoint)
{
    const SeparatorCase& c = GetParam();
    FakeRegistry registry;
    // With no sDecimal to store, a sibling value "sThousand" creates the key on its own, which is
    // what separates MissingValue from MissingKey.
    if (c.stored)
        registry.Put(kHkeyCurrentUser, kKey, "sDecimal", c.stored->type, c.stored->data);
    else if (c.keyExists)
        registry.PutText(kHkeyCurrentUser, kKey, "sThousand", " ");
    RecordingSink sink;
    EXPECT_EQ(test_decimal(registry, sink, kMessage), c.wrong);
    if (!c.wrong) {
        EXPECT_TRUE(sink.messages.empty());
        return;
    }
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, kMessage);
    // The caption expected is the program's title.
    EXPECT_EQ(sink.messages[0].caption, "Brevantix");
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(registry.setCalls, 0) << "the check writes nothing";
}

// PointWithoutNul shows that a missing terminating NUL is tolerated; ExpandablePoint and
// NumberOfAPoint show that the value's type must be REG_SZ; TooLong stores 1500 points.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestDecimal,
    ::testing::Values(
        SeparatorCase{"Point", FakeRegistry::Value{kRegSz, Bytes(".", true)}, true, false},
        SeparatorCase{"PointWithoutNul", FakeRegistry::Value{kRegSz, Bytes(".")}, true, false},
        SeparatorCase{"Comma", FakeRegistry::Value{kRegSz, Bytes(",", true)}, true, true},
        SeparatorCase{"PointAndBlank", FakeRegistry::Value{kRegSz, Bytes(". ", true)}, true, true},
        SeparatorCase{"Empty", FakeRegistry::Value{kRegSz, Bytes("", true)}, true, true},
        SeparatorCase{"ExpandablePoint", FakeRegistry::Value{kRegExpandSz, Bytes(".", true)}, true,
                      true},
        SeparatorCase{"NumberOfAPoint", FakeRegistry::Value{kRegDword, {0x2E, 0, 0, 0}}, true,
                      true},
        SeparatorCase{"TooLong", FakeRegistry::Value{kRegSz, Bytes(std::string(1500, '.'))}, true,
                      true},
        SeparatorCase{"MissingValue", std::nullopt, true, true},
        SeparatorCase{"MissingKey", std::nullopt, false, true}),
    CaseName());

TEST(FixDecimalSeparator, WritesAPointThenLaunchesThePanel)
{
    FakeRegistry registry;
    // Stored as REG_EXPAND_SZ so that the check fails, and so that the fix must rewrite the type
    // as well as the text, which the type check after it confirms.
    registry.Put(kHkeyCurrentUser, kKey, "sDecimal", kRegExpandSz, Bytes(".", true));
    // One log shared by the sink and the launcher records both kinds of event in the order they
    // happen.
    EventLog log;
    RecordingSink sink(&log);
    RecordingLauncher launcher(&log);
    ASSERT_TRUE(test_decimal(registry, sink, kMessage));
    FixDecimalSeparator(registry, sink, launcher, kPanel);

    const auto stored = registry.Get(kHkeyCurrentUser, kKey, "sDecimal");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, kRegSz);
    EXPECT_EQ(stored->data, Bytes(".", true));
    EXPECT_EQ(log.events, (std::vector<std::string>{"message: " + kMessage, "launch: " + kPanel}));
    // The second member of a recorded launch is the show mode the window was asked for.
    EXPECT_EQ(launcher.launches[0].second, WindowShow::MinimizedWithFocus);

    RecordingSink again;
    EXPECT_FALSE(test_decimal(registry, again, kMessage)) << "the next start finds a point";
    EXPECT_TRUE(again.messages.empty());
}

TEST(FixDecimalSeparator, RefusedWriteIsShownAndThePanelStillLaunched)
{
    FakeRegistry registry;
    // The registry starts empty, so the check fails on the missing key, and key creation is then
    // refused with kAccessDenied.
    registry.createStatus = kAccessDenied;
    EventLog log;
    RecordingSink sink(&log);
    RecordingLauncher launcher(&log, false); // a failed launch is ignored
    ASSERT_TRUE(test_decimal(registry, sink, kMessage));
    FixDecimalSeparator(registry, sink, launcher, kPanel);
    // The refused creation is reported through the sink between the check's message and the
    // launch, with the full key and value path in its text.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{
                  "message: " + kMessage,
                  "message: ERREUR DE CREATION DE CLEF\r\n\r\nClef : Control Panel\\International"
                  "\\sDecimal\r\n\r\nCode d'erreur : 5",
                  "launch: " + kPanel}));
}

TEST(FixDecimalSeparator, LaunchesNothingWithoutAPanel)
{
    FakeRegistry registry;
    RecordingSink sink;
    RecordingLauncher launcher;
    // With no panel command only the write happens, and it creates both the key and the value in
    // an empty registry.
    FixDecimalSeparator(registry, sink, launcher, std::nullopt);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_TRUE(registry.Get(kHkeyCurrentUser, kKey, "sDecimal"));
}

// The expected command depends on the platform the test is built for.
TEST(RegionalSettingsCommand, IsThePanelOnWindowsOnly)
{
#ifdef _WIN32
    EXPECT_EQ(RegionalSettingsCommand(), kPanel);
#else
    EXPECT_EQ(RegionalSettingsCommand(), std::nullopt);
#endif
}

} // namespace
} // namespace settings::testing

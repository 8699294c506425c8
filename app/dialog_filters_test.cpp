/*
 * Exercises parsing, the Qt filter text, wildcard matching and the assembly of the Open dialog's
 * list through the public functions of dialog_filters.h. The cases use the string table's own
 * filter text, hand-written texts with edge cases, the test_support tables for two languages, and
 * lookup lambdas that answer only some text numbers.
 */
#include "app/dialog_filters.h"
#include "app/test_support.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DialogFiltersTest, OpenFiltersOfTheStringTable)
{
    // The table's descriptions already end with their patterns, so the Qt text keeps them word for
    // word.
    const auto filters = ParseDialogFilters("IGS (*.igs)|*.igs|IGES (*.iges)|*.iges");
    EXPECT_EQ(filters, (std::vector<DialogFilter>{{"IGS (*.igs)", {"*.igs"}},
                                                  {"IGES (*.iges)", {"*.iges"}}}));
    EXPECT_EQ(QtFilterText(filters), "IGS (*.igs);;IGES (*.iges)");
}

TEST(DialogFiltersTest, DescriptionsWithoutPatternsGetThem)
{
    // Covers a description that carries its own suffix after two spaces, a filter with two
    // patterns, and a trailing description with no pattern. That last one is dropped, so only two
    // filters come out.
    const auto filters = ParseDialogFilters("Text File  (*.txt)|*.txt|Both|*.igs;*.iges|Lonely");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[1].Patterns, (std::vector<std::string>{"*.igs", "*.iges"}));
    // The first entry keeps its double space because its tail equals "(*.txt)"; "Both" gets its
    // suffix added.
    EXPECT_EQ(QtFilterText(filters), "Text File  (*.txt);;Both (*.igs *.iges)");
    EXPECT_TRUE(ParseDialogFilters("").empty());
}

TEST(DialogFiltersTest, NamesMatchWithoutRegardToCase)
{
    const auto filters = ParseDialogFilters("IGS (*.igs)|*.igs|IGES (*.iges)|*.iges");
    // ".igs" matches because '*' takes an empty run. "" fails because the loop never runs and
    // "*.igs" still has literals left. "part.igs.txt" fails on its extra trailing characters.
    const std::pair<const char*, bool> cases[] = {
        {"part.igs", true},      {"PART.IGS", true}, {"part.iges", true}, {".igs", true},
        {"part.igs.txt", false}, {"part.ig", false}, {"partigs", false},  {"", false},
    };
    for (const auto& [name, matches] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MatchesDialogFilters(name, filters), matches);
    }
    // '?' takes exactly one character: "x" fits, "xy" does not, and "ab" is one too many for
    // "?.igs".
    EXPECT_TRUE(MatchesDialogFilters("a.x.igs", ParseDialogFilters("any|*.?.igs")));
    EXPECT_FALSE(MatchesDialogFilters("a.xy.igs", ParseDialogFilters("any|*.?.igs")));
    EXPECT_FALSE(MatchesDialogFilters("ab.igs", ParseDialogFilters("any|?.igs")));
}

// The Open dialog shows .igs and .iges files at once by default, then each kind alone as the
// table has them, then all files; a drop only takes what the table's own filters match.
TEST(DialogFiltersTest, OpenDialogFiltersInBothLanguages)
{
    // Each language's table supplies its own combined and all-files descriptions, while the two
    // single-extension filters stay the same in both.
    const struct
    {
        ui_text::Language Language;
        std::string Both, All;
    } cases[] = {
        {ui_text::Language::Neutral, "IGS and IGES (*.igs *.iges)", "All files (*)"},
        {ui_text::Language::French, "IGS et IGES (*.igs *.iges)", "Tous les fichiers (*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Both);
        const auto filters = OpenDialogFilters(testing::Table(c.Language));
        EXPECT_EQ(filters, (std::vector<DialogFilter>{{c.Both, {"*.igs", "*.iges"}},
                                                      {"IGS (*.igs)", {"*.igs"}},
                                                      {"IGES (*.iges)", {"*.iges"}},
                                                      {c.All, {"*"}}}));
        EXPECT_EQ(QtFilterText(filters), c.Both + ";;IGS (*.igs);;IGES (*.iges);;" + c.All);
        // Only the combined filter is passed, to show that it matches both extensions in any case
        // and rejects other files.
        EXPECT_TRUE(MatchesDialogFilters("part.iges", {filters.front()}));
        EXPECT_TRUE(MatchesDialogFilters("PART.IGS", {filters.front()}));
        EXPECT_FALSE(MatchesDialogFilters("part.txt", {filters.front()}));
    }
    // Without the table's own filters there is no dialog; without the new texts, the table's.
    EXPECT_TRUE(OpenDialogFilters([](std::int32_t) { return std::nullopt; }).empty());
    // Only the table text answers, so the combined and all-files filters are left out and just the
    // table's two remain.
    const auto tableOnly = OpenDialogFilters([](std::int32_t n) -> std::optional<std::string> {
        if (n == kOpenFiltersText)
            return "IGS (*.igs)|*.igs|IGES (*.iges)|*.iges";
        return std::nullopt;
    });
    EXPECT_EQ(tableOnly.size(), 2u);
}

} // namespace
} // namespace app

#include "app/dialog_filters.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DialogFiltersTest, OpenFiltersOfTheStringTable)
{
    const auto filters = ParseDialogFilters("IGS (*.igs)|*.igs|IGES (*.iges)|*.iges");
    EXPECT_EQ(filters, (std::vector<DialogFilter>{{"IGS (*.igs)", {"*.igs"}},
                                                  {"IGES (*.iges)", {"*.iges"}}}));
    EXPECT_EQ(QtFilterText(filters), "IGS (*.igs);;IGES (*.iges)");
}

TEST(DialogFiltersTest, DescriptionsWithoutPatternsGetThem)
{
    const auto filters = ParseDialogFilters("Text File  (*.txt)|*.txt|Both|*.igs;*.iges|Lonely");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[1].Patterns, (std::vector<std::string>{"*.igs", "*.iges"}));
    EXPECT_EQ(QtFilterText(filters), "Text File  (*.txt);;Both (*.igs *.iges)");
    EXPECT_TRUE(ParseDialogFilters("").empty());
}

TEST(DialogFiltersTest, NamesMatchWithoutRegardToCase)
{
    const auto filters = ParseDialogFilters("IGS (*.igs)|*.igs|IGES (*.iges)|*.iges");
    const std::pair<const char*, bool> cases[] = {
        {"part.igs", true},      {"PART.IGS", true}, {"part.iges", true}, {".igs", true},
        {"part.igs.txt", false}, {"part.ig", false}, {"partigs", false},  {"", false},
    };
    for (const auto& [name, matches] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MatchesDialogFilters(name, filters), matches);
    }
    EXPECT_TRUE(MatchesDialogFilters("a.x.igs", ParseDialogFilters("any|*.?.igs")));
    EXPECT_FALSE(MatchesDialogFilters("a.xy.igs", ParseDialogFilters("any|*.?.igs")));
    EXPECT_FALSE(MatchesDialogFilters("ab.igs", ParseDialogFilters("any|?.igs")));
}

} // namespace
} // namespace app

#include "cli/output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace cli {
namespace {

TEST(LayOutTree, ChildrenUnderTheirParentIndentedTwoSpacesPerLevel)
{
    const std::vector<app::TreeNode> nodes = {
        {"top", "", "file.igs", app::NodeImage::File},
        {"a", "top", "group A", app::NodeImage::Group},
        {"b", "top", "group B", app::NodeImage::Group},
        {"b1", "b", "in B", app::NodeImage::None},
        {"a1", "a", "in A, added after B", app::NodeImage::None},
        {"a11", "a1", "deeper", app::NodeImage::None},
        {"orphan", "gone", "parent never added", app::NodeImage::None},
        {"orphan1", "orphan", "child of the orphan", app::NodeImage::None},
        {"b", "top", "second node with a taken key", app::NodeImage::None},
        {"late", "later", "parent added after it", app::NodeImage::None},
        {"later", "top", "added after its child", app::NodeImage::None},
        {"second", "", "another top node", app::NodeImage::None},
    };
    EXPECT_EQ(LayOutTree(nodes), "file.igs\n"
                                 "  group A\n"
                                 "    in A, added after B\n"
                                 "      deeper\n"
                                 "  group B\n"
                                 "    in B\n"
                                 "  added after its child\n"
                                 "another top node\n");
    EXPECT_EQ(LayOutTree({}), "");
}

TEST(JsonLine, EveryByteOfTheFileAndOfThePathSurvives)
{
    FileCheck check;
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    check.Path = "dir/\xFF\xC3(odd).igs"; // not UTF-8
    check.Outcome.Result.emplace();
    check.Outcome.Result->FullPath = check.Path;
    check.Outcome.Result->SLines = {bytes};
    check.Outcome.Result->SLineCount = 1;
    check.Outcome.Result->TLine = bytes;
    check.Outcome.Result->GlobalInfo.AuthorName = bytes;
    check.Outcome.Result->GlobalInfo.ModelScale = 0.1;
    check.Outcome.Result->EntityCounts[0] = 3;
    check.Outcome.Result->EntityCounts[514] = 1;
    check.Outcome.Failure = check.Path;

    const std::string line = JsonLine(check);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["path"], "dir/\xEF\xBF\xBD\xEF\xBF\xBD(odd).igs");
    EXPECT_EQ(json["failure"], json["path"]);
    const std::string expected = app::Latin1ToUtf8(bytes);
    EXPECT_EQ(json["result"]["SLines"][0], expected);
    EXPECT_EQ(json["result"]["TLine"], expected);
    EXPECT_EQ(json["result"]["GlobalInfo"]["AuthorName"], expected);
    EXPECT_EQ(json["result"]["GlobalInfo"]["ModelScale"], 0.1);
    EXPECT_EQ(json["result"]["GlobalInfo"].size(), 28u);
    EXPECT_EQ(json["result"]["EntityCounts"], nlohmann::json::parse(R"({"0":3,"514":1})"));
    EXPECT_EQ(json["errors"].size(), 10u);
}

TEST(JsonLine, NoRecordIsNull)
{
    FileCheck check;
    check.Path = "a.igs";
    check.Outcome.Failure = "cannot open a.igs for reading: permission denied";
    const auto json = nlohmann::json::parse(JsonLine(check));
    EXPECT_TRUE(json["result"].is_null());
    EXPECT_EQ(json["copy"],
              nlohmann::json::parse(R"({"path":"","backup":"","fate":"not written"})"));
    EXPECT_EQ(json["converted"], false);
}

} // namespace
} // namespace cli

#include "report/output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace report {
namespace {

TEST(LayOutTree, ChildrenUnderTheirParentIndentedTwoSpacesPerLevel)
{
    const std::vector<TreeNode> nodes = {
        {"top", "", "file.igs", NodeImage::File},
        {"a", "top", "group A", NodeImage::Group},
        {"b", "top", "group B", NodeImage::Group},
        {"b1", "b", "in B", NodeImage::None},
        {"a1", "a", "in A, added after B", NodeImage::None},
        {"a11", "a1", "deeper", NodeImage::None},
        {"orphan", "gone", "parent never added", NodeImage::None},
        {"orphan1", "orphan", "child of the orphan", NodeImage::None},
        {"b", "top", "second node with a taken key", NodeImage::None},
        {"late", "later", "parent added after it", NodeImage::None},
        {"later", "top", "added after its child", NodeImage::None},
        {"second", "", "another top node", NodeImage::None},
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
    check.Outcome.CopyPath = "dir/\xFF\xC3(odd)_Modi.igs";
    check.Outcome.BackupPath = "dir/back.igs";
    check.Status = Verdict::Failed;
    check.Failure = check.Path;

    const std::string line = JsonLine(check);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["path"], "dir/\xEF\xBF\xBD\xEF\xBF\xBD(odd).igs");
    // The name itself, for a script to find the file: "dir/\xFF\xC3(odd).igs" in base64.
    EXPECT_EQ(json["path_bytes"], "ZGlyL//DKG9kZCkuaWdz");
    EXPECT_EQ(json["copy"]["path_bytes"], Base64(check.Outcome.CopyPath));
    EXPECT_FALSE(json["copy"].contains("backup_bytes"));
    EXPECT_EQ(json["status"], "failed");
    EXPECT_EQ(json["failure"], json["path"]);
    const std::string expected = Latin1ToUtf8(bytes);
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
    check.Status = Verdict::NotAnalysed;
    check.Failure = "cannot open a.igs for reading: permission denied";
    const auto json = nlohmann::json::parse(JsonLine(check));
    EXPECT_TRUE(json["result"].is_null());
    EXPECT_EQ(json["status"], "not-analysed");
    EXPECT_EQ(json["failure"], check.Failure);
    EXPECT_FALSE(json.contains("path_bytes")) << "a UTF-8 name stands as it is";
    EXPECT_EQ(json["copy"],
              nlohmann::json::parse(R"({"path":"","backup":"","fate":"not written"})"));
    EXPECT_EQ(json["converted"], false);
}

TEST(VisibleText, ControlCharactersAndStrayBytesShowAsEscapes)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "part.igs 12,5 ;", "part.igs 12,5 ;"},
        {"accents and other scripts stay",
         "Fl\xC3\xA4"
         "che \xE2\x88\x85 \xF0\x9F\x94\xA9",
         "Fl\xC3\xA4"
         "che \xE2\x88\x85 \xF0\x9F\x94\xA9"},
        {"a terminal's hide sequence", "SPLINE\x1B[8mhidden", "SPLINE\\x1b[8mhidden"},
        {"line ends and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"NUL, BEL, DEL",
         std::string("a\0b\x07"
                     "c\x7F",
                     6),
         "a\\x00b\\x07c\\x7f"},
        {"C1 control from a Latin-1 byte",
         "\xC2\x9B"
         "2J",
         "\\x9b2J"},
        {"right-to-left override",
         "a\xE2\x80\xAE"
         "gpj.igs",
         "a\\u202egpj.igs"},
        {"bytes that are not UTF-8", "\xFF\xFE.igs", "\\xff\\xfe.igs"},
        {"cut-short sequence", "\xC3", "\\xc3"},
        {"overlong form of a slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"backslash stays", "data\\x.igs", "data\\x.igs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VisibleText(c.text), c.shown);
    }
}

TEST(Base64, EncodesEveryLengthWithPadding)
{
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64("\xFF\xFE.igs"), "//4uaWdz");
}

} // namespace
} // namespace report

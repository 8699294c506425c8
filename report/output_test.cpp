/*
 * Tests the two output forms of a file's report (the indented tree and the JSON line) along with
 * the terminal escaping and base64 they rely on. FileWithFindings builds one record with counted
 * faults, more findings per code than are kept, repairs, and bytes that must show as escapes. The
 * two writer tests pass that record both to the function that builds a whole string and to the
 * streaming writer, and require the same bytes from each. JSON is checked by parsing it with
 * nlohmann::json, so most checks compare values, not spacing; the exception is the one check where
 * ordered_json's dump is compared to the line.
 */
#include "report/output.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace report {
namespace {

TEST(LayOutTree, ChildrenUnderTheirParentIndentedTwoSpacesPerLevel)
{
    // Each node is key, parent key, text, image. The list mixes the cases the layout must handle:
    // a child added after its parent's sibling (a1), a parent that never appears (orphan), a
    // duplicate key (the second b), and a child listed before its parent (late).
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
    // Only nodes whose parent was already placed survive. orphan and orphan1 vanish because "gone"
    // never comes, the second b is dropped for its taken key, and late is dropped because later
    // comes after it in the list, while later itself shows under top. a1 and a11 still go under
    // group A although they were added after group B.
    EXPECT_EQ(LayOutTree(nodes), "file.igs\n"
                                 "  group A\n"
                                 "    in A, added after B\n"
                                 "      deeper\n"
                                 "  group B\n"
                                 "    in B\n"
                                 "  added after its child\n"
                                 "another top node\n");
    // An empty list gives an empty string, not a lone line end.
    EXPECT_EQ(LayOutTree({}), "");
}

TEST(JsonLine, EveryByteOfTheFileAndOfThePathSurvives)
{
    // A Failed check that still carries a record, so every part of the JSON is filled.
    FileCheck check;
    std::string bytes;
    // All 256 byte values, so NUL, the controls and every Latin-1 byte go through the record's
    // text fields.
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
    // The raw line ends within the bytes must come out escaped, or the object would not stay on
    // one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    // Each of the two invalid bytes becomes its own U+FFFD, written as UTF-8.
    EXPECT_EQ(json["path"], "dir/\xEF\xBF\xBD\xEF\xBF\xBD(odd).igs");
    // The name itself, for a script to find the file: "dir/\xFF\xC3(odd).igs" in base64.
    EXPECT_EQ(json["path_bytes"], "ZGlyL//DKG9kZCkuaWdz");
    EXPECT_EQ(json["copy"]["path_bytes"], Base64(check.Outcome.CopyPath));
    // The backup path is UTF-8, so only the copy's own name gets a base64 twin.
    EXPECT_FALSE(json["copy"].contains("backup_bytes"));
    EXPECT_EQ(json["status"], "failed");
    // The failure text gets the same replacement as the path, since here it is the path.
    EXPECT_EQ(json["failure"], json["path"]);
    // Latin1ToUtf8 gives, for each byte, the character of the same number, which is what the
    // record's text fields must read as once parsed.
    const std::string expected = Latin1ToUtf8(bytes);
    EXPECT_EQ(json["result"]["SLines"][0], expected);
    EXPECT_EQ(json["result"]["TLine"], expected);
    EXPECT_EQ(json["result"]["GlobalInfo"]["AuthorName"], expected);
    EXPECT_EQ(json["result"]["GlobalInfo"]["ModelScale"], 0.1);
    // GlobalInfo is written with all 28 of its members, not just the two set here.
    EXPECT_EQ(json["result"]["GlobalInfo"].size(), 28u);
    // Only the two counts set here appear, keyed by the entity type as text.
    EXPECT_EQ(json["result"]["EntityCounts"], nlohmann::json::parse(R"({"0":3,"514":1})"));
    // The errors array holds the ten slots, 0 to 9.
    EXPECT_EQ(json["errors"].size(), 10u);
}

TEST(JsonLine, NoRecordIsNull)
{
    FileCheck check;
    check.Path = "a.igs";
    // A file that could not be opened has no record, so result is null rather than an empty
    // object.
    check.Status = Verdict::NotAnalysed;
    check.Failure = "cannot open a.igs for reading: permission denied";
    const auto json = nlohmann::json::parse(JsonLine(check));
    EXPECT_TRUE(json["result"].is_null());
    EXPECT_EQ(json["status"], "not-analysed");
    EXPECT_EQ(json["failure"], check.Failure);
    EXPECT_FALSE(json.contains("path_bytes")) << "a UTF-8 name stands as it is";
    // A default outcome has empty copy paths, and its fate is written as "not written".
    EXPECT_EQ(json["copy"],
              nlohmann::json::parse(R"({"path":"","backup":"","fate":"not written"})"));
    EXPECT_EQ(json["converted"], false);
}

TEST(VisibleText, ControlCharactersAndStrayBytesShowAsEscapes)
{
    // Each case gives a name for the trace, the input and the text a terminal should get.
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
    // Lengths 0 to 4 cover every remainder of division by three: a full group, one byte left (two
    // padding signs) and two bytes left (one).
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64("\xFF\xFE.igs"), "//4uaWdz");
}

// A record with findings of the tally and of other codes, more of them than kept, repairs, and
// bytes that the text shows as escapes.
struct CheckedFile
{
    engine::AnalysisState State;
    engine::AnalysisResult Result;
    // Built with 3 kept per code; FileWithFindings replaces this list with one of its own limit.
    engine::FindingList Findings{3};
    // One repair is kept per code, so of the three added two remain: one ControlCharacter and one
    // TerminateCount.
    engine::FindingList Repairs{1};
};

// Fills the fixture through the same calls the engine uses, each counted fault also added as a
// finding. As the case names of the tree test have it, keptPerCode 0 keeps every finding.
CheckedFile FileWithFindings(ui_text::Language language, std::size_t keptPerCode)
{
    CheckedFile file;
    file.Findings = engine::FindingList(keptPerCode);
    // No value back is expected; the state's labels must be filled before the tree can word the
    // tally.
    EXPECT_FALSE(ui_text::FillAnalysisNames(file.State, language).has_value());
    // Escape bytes in the name and in a line of the file let the tests check that neither reaches
    // the output raw.
    file.Result.FileName = "a\x1b[8m.igs";
    file.Result.SLines = {"Start \x1b[8m hidden"};
    file.Result.SLineCount = 1;
    file.Result.StoppedAtLine = 40;
    for (std::uint64_t line = 12; line >= 1; --line) {
        engine::CountFault(file.State.ErrorTally, engine::ErrorSlot::MissingLine);
        file.Findings.Add({engine::FindingCode::NoSectionLetter, line, 0, {}});
    }
    engine::CountFault(file.State.ErrorTally, engine::ErrorSlot::ScanStopped);
    file.Findings.Add({engine::FindingCode::ScanStopped, 40, 74, {}});
    file.Findings.Add({engine::FindingCode::TerminateCount, 0, 17, {"12", "D", "14"}});
    for (std::uint64_t line = 30; line >= 20; --line)
        file.Findings.Add({engine::FindingCode::GlobalValue, line, 5, {"3", "\x1b]0;x\x07\xff"}});
    file.Repairs.Add({engine::FindingCode::ControlCharacter, 10, 24, {"1"}});
    // Two TerminateCount repairs on the same line, the one at the later column added first.
    file.Repairs.Add({engine::FindingCode::TerminateCount, 12, 25, {"P0000009", "P0000002", "P"}});
    file.Repairs.Add({engine::FindingCode::TerminateCount, 12, 17, {"D0000009", "D0000004", "D"}});
    return file;
}

// The tree written as it is made is the tree laid out whole: in both languages, with a few or
// every finding kept, without findings or repairs, and with the texts of "Findings" and
// "Repairs" missing (their nodes, and the findings under them, left out in both).
TEST(WriteAnalysisTree, WritesTheBytesOfTheTreeLaidOutWhole)
{
    // Builds a lookup that answers as the language's table does, except for one text number, which
    // it reports missing; a case gives 0 when it drops nothing.
    const auto table = [](ui_text::Language language, std::int32_t missing) -> TextLookup {
        return [language, missing](std::int32_t number) -> std::optional<std::string> {
            if (number == missing)
                return std::nullopt;
            return ui_text::LoadText(number, language);
        };
    };
    struct Case
    {
        const char* name;
        ui_text::Language language;
        std::size_t kept;
        std::int32_t missingText;
        bool findings;
        bool repairs;
    };
    const Case cases[] = {
        {"neutral, 3 kept", ui_text::Language::Neutral, 3, 0, true, true},
        {"French, all kept", ui_text::Language::French, 0, 0, true, true},
        {"no repairs", ui_text::Language::Neutral, 100, 0, true, false},
        {"no findings", ui_text::Language::Neutral, 100, 0, false, true},
        {"neither", ui_text::Language::French, 100, 0, false, false},
        {"no Findings text", ui_text::Language::Neutral, 0, 3100, true, true},
        {"no Repairs text", ui_text::Language::Neutral, 0, 3104, true, true},
        {"no line text", ui_text::Language::French, 0, 3101, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedFile file = FileWithFindings(c.language, c.kept);
        const TextLookup lookup = table(c.language, c.missingText);
        const FindingWording wording = WordFindingsWith(lookup);
        const FindingWording repairWording = WordRepairsWith(lookup);
        const auto* findings = c.findings ? &file.Findings : nullptr;
        const auto* repairs = c.repairs ? &file.Repairs : nullptr;
        // The whole tree is built first; the streaming writer must then produce the same bytes
        // from the same inputs.
        const std::string whole = LayOutTree(BuildAnalysisTree(
            file.Result, file.State, lookup, findings, wording, repairs, repairWording));
        std::ostringstream written;
        WriteAnalysisTree(written, file.Result, file.State, lookup, findings, wording, repairs,
                          repairWording);
        EXPECT_EQ(written.str(), whole);
        // The escape byte of the file name and of the line must have been turned into a visible
        // escape.
        EXPECT_EQ(whole.find('\x1b'), std::string::npos);
        const engine::Finding first{engine::FindingCode::NoSectionLetter, 1, 0, {}};
        // The wording of the line-1 finding is looked for in the text, and the test expects it
        // exactly when a findings list is passed.
        EXPECT_EQ(whole.find(wording(first)) != std::string::npos, c.findings);
    }
}

// The JSON line written member by member holds the bytes of the same object dumped whole:
// parsed and dumped again (keys in their order), it comes back unchanged.
TEST(JsonLine, WrittenMemberByMemberIsTheObjectDumpedWhole)
{
    // Both no limit (0) and a limit of three per code.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(kept);
        CheckedFile file = FileWithFindings(ui_text::Language::Neutral, kept);
        FileCheck check;
        check.Path = "dir/\xFF.igs";
        check.Status = Verdict::Failed;
        check.Failure = "dir/\xFF.igs:40: the scan stopped early";
        // The fixture's state, record, findings and repairs are copied into the check, so the JSON
        // has findings and repairs to write.
        check.State = file.State;
        check.Outcome.Result = file.Result;
        check.Outcome.Findings = file.Findings;
        check.Outcome.Repairs = file.Repairs;
        check.Outcome.CopyPath = "dir/\xFF_Modi.igs";
        const TextLookup lookup = [](std::int32_t number) {
            return ui_text::LoadText(number, ui_text::Language::Neutral);
        };
        for (const bool worded : {false, true}) {
            SCOPED_TRACE(worded ? "worded" : "codes only");
            const std::string line =
                worded ? JsonLine(check, WordFindingsWith(lookup), WordRepairsWith(lookup))
                       : JsonLine(check);
            // ordered_json keeps keys in the order they were read. Dumping it again therefore
            // gives back the line only if the line was already compact, with keys in that order.
            const auto whole = nlohmann::ordered_json::parse(line);
            EXPECT_EQ(whole.dump(), line);
            // findings holds only the kept ones, however many were added.
            EXPECT_EQ(whole["findings"].size(), check.Outcome.Findings.KeptTotal());
            // Two repairs, since the list kept one per code out of the three added.
            EXPECT_EQ(whole["repairs"].size(), 2u);
            std::ostringstream written;
            // In the codes-only case, a default FindingWording stands for JsonLine's default
            // arguments, so both calls get the same wording.
            WriteJsonLine(written, check, worded ? WordFindingsWith(lookup) : FindingWording(),
                          worded ? WordRepairsWith(lookup) : FindingWording());
            EXPECT_EQ(written.str(), line);
        }
    }
}

} // namespace
} // namespace report

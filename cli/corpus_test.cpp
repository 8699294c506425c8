// Runs the checker over every file of the corpus of real IGES files, as text and as JSON, and
// checks that the JSON parses back and tells the same numbers as the tree.

#include "cli/test_support.h"
#include "report/analysis_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Check;
using testing::TempDir;

// The corpus's IGES files: those its list (MANIFEST.tsv, the notes last) does not call "NOT an
// IGES file" (the engine's corpus test checks that the checker calls them so).
std::vector<std::string> CorpusNames()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form yields no entries for a missing folder instead of throwing, so the test
    // below skips rather than fails.
    for (const auto& entry : fs::directory_iterator(BREVANTIX_CORPUS_DIR, error)) {
        const auto ext = entry.path().extension().string();
        if (ext == ".igs" || ext == ".iges")
            names.push_back(entry.path().filename().string());
    }
    std::istringstream rows(testing::ReadBytes(BREVANTIX_CORPUS_DIR "/MANIFEST.tsv"));
    for (std::string row; std::getline(rows, row);) {
        // The note is the text after the last tab; a row without a tab makes rfind give npos, so
        // npos + 1 wraps to 0 and the whole row is tested.
        if (row.substr(row.rfind('\t') + 1).starts_with("NOT an IGES file"))
            std::erase(names, row.substr(0, row.find('\t')));
    }
    // A bytewise sort gives the same file order, and so the same argument order, on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// The tree of each file, cut out of the text output at its "==> path <==" heading.
std::vector<std::string> TreesOf(const std::string& text, const std::vector<std::string>& paths)
{
    std::vector<std::size_t> headings;
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    for (const auto& path : paths) {
        const std::string heading = "==> " + path + " <==\n";
        // Each heading is searched from the end of the previous one, so the headings must appear
        // in argument order; a missing one returns an empty list, which the size assertion in the
        // test then rejects.
        const auto at = text.find(heading, from);
        if (at == std::string::npos)
            return {};
        headings.push_back(at);
        starts.push_back(at + heading.size());
        from = starts.back();
    }
    // The text's end acts as a sentinel heading, so the last tree runs to the end of the output.
    headings.push_back(text.size());
    std::vector<std::string> trees;
    for (std::size_t i = 0; i < starts.size(); ++i)
        trees.push_back("\n" + text.substr(starts[i], headings[i + 1] - starts[i]));
    return trees;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search restarts one byte after each match, so overlapping matches count too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Every number of the record and the tally shows in the tree as the tree writes it.
void ExpectSameNumbers(const nlohmann::json& record, const std::string& tree)
{
    const auto has = [&tree](const std::string& line) {
        // Requiring a newline on both sides matches a whole line only, so "Section S = 3" does not
        // match a line reading "Section S = 30".
        return tree.find("\n" + line + "\n") != std::string::npos;
    };
    const auto& r = record["result"];
    ASSERT_TRUE(r.is_object()) << record.dump();

    const char* const sections[] = {"S", "G", "D", "P", "T"};
    for (const char* s : sections) {
        // For example, an SLineCount of 3 must show as the line "    Section S = 3".
        const std::string count = std::to_string(r[std::string(s) + "LineCount"].get<int>());
        EXPECT_TRUE(has("    Section " + std::string(s) + " = " + count)) << s;
    }
    EXPECT_TRUE(has("    Validation Line T ( " + r["TLine"].get<std::string>() + " )"));
    EXPECT_EQ(r["SLines"].size(), r["SLineCount"].get<std::size_t>());

    const auto& scale = r["GlobalInfo"]["ModelScale"];
    // The scale is checked only when the record holds a number, and it is formatted with the
    // tree's own report::GeneralNumber so both spell it alike.
    if (scale.is_number()) {
        const std::string shown = report::GeneralNumber(scale.get<double>());
        EXPECT_TRUE(has("    Model space scale                : " + shown)) << shown;
    }

    std::size_t listed = 0;
    for (const auto& [type, count] : r["EntityCounts"].items()) {
        // The "0" key is not compared with the tree and does not count toward the listed type
        // lines.
        if (type == "0")
            continue;
        ++listed;
        const std::string head = "    ( Type " + type + " ) ";
        const std::string tail = " (" + std::to_string(count.get<int>()) + ")\n";
        const auto at = tree.find("\n" + head);
        ASSERT_NE(at, std::string::npos) << type;
        // The end of the type's line is found, and its last tail.size() bytes must equal the tail.
        // For type 110 with a count of 12, the line must end in " (12)\n".
        EXPECT_EQ(tree.substr(tree.find('\n', at + 1) + 1 - tail.size(), tail.size()), tail)
            << type;
    }
    // No type line may appear in the tree beyond those the record lists.
    EXPECT_EQ(Occurrences(tree, "\n    ( Type "), listed);

    const auto& errors = record["errors"];
    // Slot 0 holds the total, and slots 1 to 9 hold one count each.
    ASSERT_EQ(errors.size(), 10u);
    const int total = errors[0]["Found"];
    int sum = 0;
    std::size_t faultLines = 0;
    for (std::size_t slot = 1; slot < errors.size(); ++slot) {
        const auto& e = errors[slot];
        EXPECT_EQ(e["slot"], slot);
        const int found = e["Found"];
        sum += found;
        // Only slots with a nonzero count are looked for in the tree.
        if (found == 0)
            continue;
        ++faultLines;
        EXPECT_TRUE(has("    " + std::to_string(found) + " " + e["Label"].get<std::string>() +
                        " (" + std::to_string(e["Corrected"].get<int>()) + ")"))
            << slot;
    }
    // The total must equal the sum of slots 1 to 9.
    EXPECT_EQ(total, sum);
    EXPECT_TRUE(has(total == 0 ? "  No error detected" : "  Error detected"));
    // A nonzero StoppedAtLine must show as a line naming it and its reason.
    if (r["StoppedAtLine"] != 0) {
        EXPECT_TRUE(has("      Line " + std::to_string(r["StoppedAtLine"].get<unsigned>()) + ": " +
                        r["StopReason"].get<std::string>()));
    }
}

TEST(CheckCorpus, JsonParsesBackAndAgreesWithTheTree)
{
    const auto names = CorpusNames();
    // Without corpus files the test is skipped, not failed.
    if (names.empty())
        GTEST_SKIP() << "no corpus of real IGES files at " << BREVANTIX_CORPUS_DIR;

    // As read, and with Unix line ends converted first (then the files change: fresh copies).
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "converted" : "as read");
        // Each pass gets its own temporary folder of copies.
        TempDir dir;
        std::vector<std::string> paths;
        for (const auto& name : names) {
            paths.push_back(dir / name);
            fs::copy_file(fs::path(BREVANTIX_CORPUS_DIR) / name, paths.back());
            // Owner read and write are set so every copy can be rewritten by the converting run,
            // whatever the corpus files' own modes are.
            fs::permissions(paths.back(), fs::perms::owner_read | fs::perms::owner_write);
        }
        std::vector<std::string> options = {"--no-copy"};
        if (convert)
            options.push_back("--convert-unix");
        auto textArgs = options;
        textArgs.insert(textArgs.end(), paths.begin(), paths.end());
        // The text and JSON runs get identical options and paths, so their outputs can be compared
        // file by file.
        const auto text = Check(textArgs);
        auto jsonArgs = options;
        jsonArgs.push_back("--json");
        jsonArgs.insert(jsonArgs.end(), paths.begin(), paths.end());
        const auto json = Check(jsonArgs);
        EXPECT_EQ(json.Status, text.Status);
        // The same messages; the text run ends with its totals.
        EXPECT_TRUE(text.Err.starts_with(
            json.Err + "brevantix-check: " + std::to_string(paths.size()) + " files: "))
            << text.Err;

        // Trees come back in argument order, one per path.
        const auto trees = TreesOf(text.Out, paths);
        ASSERT_EQ(trees.size(), paths.size());
        std::istringstream lines(json.Out);
        std::string line;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(names[i]);
            // The JSON output must hold one parsable line per file, in argument order.
            ASSERT_TRUE(std::getline(lines, line));
            nlohmann::json record;
            ASSERT_NO_THROW(record = nlohmann::json::parse(line));
            EXPECT_EQ(record["path"], paths[i]);
            // A null failure means every corpus file was read and checked.
            EXPECT_EQ(record["failure"], nullptr);
            ExpectSameNumbers(record, trees[i]);
        }
        EXPECT_FALSE(std::getline(lines, line)) << "one line per file";
    }
}

} // namespace
} // namespace cli

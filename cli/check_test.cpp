// Whole runs of the checker over small fixture files: golden outputs, exit statuses, what
// becomes of the mended copy, and the order of the output with several jobs.

#include "cli/check.h"
#include "cli/test_support.h"
#include "testing/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace cli {
namespace {

using testing::Check;
using testing::CopyFixture;
using testing::Exists;
using testing::Listing;
using testing::ReadBytes;
using testing::ReplaceAll;
using testing::TempDir;
using testing::WriteBytes;

// Root folder of the fixture files, taken from the build's BREVANTIX_CLI_FIXTURE_DIR; the expected
// outputs sit in its "golden" subfolder, and some tests compare files on disk against the
// untouched fixtures here.
const std::string kFixtures = BREVANTIX_CLI_FIXTURE_DIR;

// Output with the temporary folder replaced by "<DIR>", as the golden files hold it.
std::string WithPlaceholder(std::string text, const TempDir& dir)
{
    // The folder's path joined with an empty name, so the prefix ends in a separator and the whole
    // of it becomes "<DIR>/".
    const std::string prefix = dir / "";
    // The prefix as a JSON string: in JSON Lines output a path appears with JSON's escapes, so
    // that form must be replaced too.
    const std::string escaped = nlohmann::json(prefix).dump();
    // The escaped form without its two quotes is replaced first; where the path needs no escape
    // both forms are equal and the next call finds nothing left.
    text = ReplaceAll(std::move(text), escaped.substr(1, escaped.size() - 2), "<DIR>/");
    return ReplaceAll(std::move(text), prefix, "<DIR>/");
}

// Reads an expected output by file name from the golden folder.
std::string Golden(const std::string& name)
{
    return ReadBytes(kFixtures + "/golden/" + name);
}

// A clean file: exit status 0, the tree matches the golden text, stderr stays empty and no mended
// copy is left beside the file.
TEST(CheckGolden, TreeOfACleanFile)
{
    TempDir dir;
    // CopyFixture copies the named fixture into the folder and returns the copy's path, which the
    // checker then receives as its argument.
    const auto run = Check({CopyFixture(dir, "clean.igs")});
    EXPECT_EQ(run.Status, 0);
    // TextDifference is empty when the texts match; otherwise it is streamed as the failure
    // message, which is why the test checks emptiness rather than comparing the texts.
    const std::string difference =
        testing_support::TextDifference(Golden("clean.txt"), WithPlaceholder(run.Out, dir));
    EXPECT_TRUE(difference.empty()) << difference;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Listing(dir.Text()), std::vector<std::string>{"clean.igs"}) << "no fault, no copy";
}

// One file with faults (status 1), one whose scan stops (2) and one missing (2): the batch exits
// 2, the highest of the three.
TEST(CheckGolden, TreesOfABatch)
{
    TempDir dir;
    const auto run = Check(
        {CopyFixture(dir, "faults.igs"), CopyFixture(dir, "stopped.igs"), dir / "missing.igs"});
    EXPECT_EQ(run.Status, 2);
    const std::string difference =
        testing_support::TextDifference(Golden("batch.txt"), WithPlaceholder(run.Out, dir));
    EXPECT_TRUE(difference.empty()) << difference;
    // Only the two files not analysed get a message line; the summary's four counts, 0 + 1 + 1 +
    // 1, add up to the 3 files given.
    EXPECT_EQ(WithPlaceholder(run.Err, dir),
              "brevantix-check: <DIR>/stopped.igs:10: the scan stopped early: negative entity "
              "type number\n"
              "brevantix-check: <DIR>/missing.igs: no such ordinary file\n"
              "brevantix-check: 3 files: 0 sound, 1 faulty, 1 not analysed, 1 failed; 0.0 MB "
              "read\n"
              "brevantix-check: findings: no-section-letter 1, line-too-long 1, scan-stopped 1, "
              "control-character 2\n");
}

// The same batch as JSON Lines, compared with the golden records after the same placeholder swap,
// including the JSON-escaped form of the folder.
TEST(CheckGolden, JsonLinesOfABatch)
{
    TempDir dir;
    const auto run = Check({"--json", CopyFixture(dir, "faults.igs"),
                            CopyFixture(dir, "stopped.igs"), dir / "missing.igs"});
    EXPECT_EQ(run.Status, 2);
    const std::string difference =
        testing_support::JsonLinesDifference(Golden("batch.jsonl"), WithPlaceholder(run.Out, dir));
    EXPECT_TRUE(difference.empty()) << difference;
}

// Calls RunCheck directly with a default CheckEnvironment in which only the language is changed,
// rather than going through the Check helper.
TEST(CheckGolden, FrenchTexts)
{
    TempDir dir;
    CheckEnvironment environment;
    environment.Language = ui_text::Language::French;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCheck({CopyFixture(dir, "clean.igs")}, out, err, environment), 0);
    // A hex escape reads every hex digit that follows it, so the literal is split before the "e"
    // to keep that letter out of the escape.
    EXPECT_NE(out.str().find("\n  Aucune erreur d\xC3\xA9tect\xC3\xA9"
                             "e\n"),
              std::string::npos)
        << out.str();
}

// A scan that stopped early, checked in French: the tree tells why in French, the JSON line in
// the neutral words scripts read, with the stable code beside them.
TEST(CheckGolden, StopInFrenchTreeAndNeutralJson)
{
    // Starts from the test environment of the support code and changes only the language, so the
    // two runs below differ from it in nothing else.
    TempDir dir;
    CheckEnvironment environment = testing::TestEnvironment();
    environment.Language = ui_text::Language::French;
    // The tree run keeps the default copy behaviour; the scan stops, so the status is 2.
    const auto tree = Check({CopyFixture(dir, "stopped.igs")}, environment);
    EXPECT_EQ(tree.Status, 2);
    EXPECT_NE(
        tree.Out.find("\n      Ligne 10 : num\xC3\xA9ro de type d'entit\xC3\xA9 n\xC3\xA9gatif\n"),
        std::string::npos)
        << tree.Out;
    // The English reason must not leak into the French tree.
    EXPECT_EQ(tree.Out.find("negative entity type number"), std::string::npos) << tree.Out;

    // The stderr message is translated too, including the space before each colon in the French
    // form; the split literal again keeps the "e" out of a hex escape.
    EXPECT_EQ(WithPlaceholder(tree.Err, dir),
              "brevantix-check: <DIR>/stopped.igs:10 : l'analyse s'est arr\xC3\xAAt\xC3\xA9"
              "e avant la fin : num\xC3\xA9ro de type d'entit\xC3\xA9 n\xC3\xA9gatif\n");

    // Checks the same file again as JSON with --no-copy; stderr stays French while the record's
    // failure text is neutral.
    const auto json = Check({"--json", "--no-copy", dir / "stopped.igs"}, environment);
    const auto line = nlohmann::json::parse(json.Out);
    // The record's failure has the English path:line: reason form that scripts can match, whatever
    // the user's language.
    EXPECT_EQ(line["failure"], dir / "stopped.igs:10: the scan stopped early: negative entity "
                                     "type number");
    EXPECT_EQ(WithPlaceholder(json.Err, dir),
              "brevantix-check: <DIR>/stopped.igs:10 : l'analyse s'est arr\xC3\xAAt\xC3\xA9"
              "e avant la fin : num\xC3\xA9ro de type d'entit\xC3\xA9 n\xC3\xA9gatif\n");
    // The stable code beside the text, for scripts that must not depend on any wording.
    EXPECT_EQ(line["stop_code"], "negative-entity-type");
    EXPECT_EQ(line["result"]["StopReason"], "negative entity type number");
    // The line number in the result agrees with the ":10" of the messages.
    EXPECT_EQ(line["result"]["StoppedAtLine"], 10);
}

// Arguments of a case: "F:name" is a copy of that fixture in the case's folder, "P:name" a
// path in that folder that names nothing, "D:" the folder itself; anything else as it stands.
struct StatusCase
{
    // Shown by SCOPED_TRACE, so a failing case can be told apart in the loop.
    const char* Name;
    // Arguments before expansion, in the F:, P: and D: forms described above.
    std::vector<std::string> Args;
    // The expected exit status: 0, 1, 2 or the usage status 64.
    int Status;
};

// Covers each exit status; "clean and faults" gives 1 as the higher of 0 and 1, "stopped before
// faults" gives 2 whatever the order, and after "--" the word "--json" is a file name that names
// nothing, so 2.
TEST(CheckStatus, ExitStatuses)
{
    const StatusCase cases[] = {
        {"clean file", {"F:clean.igs"}, 0},
        {"faults", {"F:faults.igs"}, 1},
        {"Unix line ends, read in place", {"F:unix.igs"}, 0},
        {"Unix line ends, converted", {"--convert-unix", "F:unix.igs"}, 0},
        {"scan stopped early", {"F:stopped.igs"}, 2},
        {"missing file", {"P:missing.igs"}, 2},
        {"folder", {"D:"}, 2},
        {"empty path", {""}, 2},
        {"clean and faults", {"F:clean.igs", "F:faults.igs"}, 1},
        {"faults before missing", {"F:faults.igs", "P:missing.igs"}, 2},
        {"stopped before faults", {"F:stopped.igs", "F:faults.igs"}, 2},
        {"quiet", {"--quiet", "F:faults.igs"}, 1},
        {"file named like an option", {"--", "--json"}, 2},
        {"help", {"--help"}, 0},
        {"version", {"--version"}, 0},
        {"no file", {}, 64},
        {"unknown option", {"--bogus", "F:clean.igs"}, 64},
        {"jobs 0", {"--jobs", "0", "F:clean.igs"}, 64},
        {"jobs not a number", {"--jobs=two", "F:clean.igs"}, 64},
        {"jobs without number", {"F:clean.igs", "--jobs"}, 64},
        {"json and quiet", {"--json", "--quiet", "F:clean.igs"}, 64},
        {"replace and no copy", {"--replace", "--no-copy", "F:clean.igs"}, 64},
        {"null without a list", {"--null", "F:clean.igs"}, 64},
        {"json and sarif", {"--json", "--format", "sarif", "F:clean.igs"}, 64},
        {"quiet and sarif", {"--quiet", "--format", "sarif", "F:clean.igs"}, 64},
        {"unknown format", {"--format", "xml", "F:clean.igs"}, 64},
        {"empty extension", {"-r", "--ext", ".", "D:"}, 64},
        {"a folder walked", {"-r", "--no-copy", "D:"}, 0},
    };
    // Each case gets a fresh folder, so copies and mended files from one case never reach another;
    // in "a folder walked" the folder holds no file, and the walk still exits 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        std::vector<std::string> args;
        for (const auto& arg : c.Args) {
            // Expands the prefixes: F: copies a fixture into the folder, P: joins a name that is
            // never created, and D: is the folder itself.
            if (arg.starts_with("F:"))
                args.push_back(CopyFixture(dir, arg.substr(2)));
            else if (arg.starts_with("P:"))
                args.push_back(dir / arg.substr(2));
            else if (arg == "D:")
                args.push_back(dir.Text());
            else
                args.push_back(arg);
        }
        // Runs with the helper's default environment; stderr is printed on a status mismatch to
        // show why.
        const auto run = Check(args);
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        // A usage error writes nothing on stdout and exactly two lines on stderr: the error
        // itself, then the hint.
        if (c.Status == 64) {
            EXPECT_EQ(run.Out, "");
            // The first newline ends the error line; everything after it must be the hint and
            // nothing more.
            const auto firstEnd = run.Err.find('\n');
            ASSERT_NE(firstEnd, std::string::npos) << run.Err;
            EXPECT_TRUE(run.Err.starts_with("brevantix-check: ")) << run.Err;
            EXPECT_EQ(run.Err.substr(firstEnd + 1),
                      "Try 'brevantix-check --help' for more information.\n");
        }
    }
}

// --version and --help both print on stdout and nothing on stderr; the version line takes its
// number from the build's BREVANTIX_VERSION.
TEST(CheckStatus, HelpAndVersionGoToStdout)
{
    const auto version = Check({"--version"});
    EXPECT_EQ(version.Out, "brevantix-check " BREVANTIX_VERSION "\n");
    const auto help = Check({"--help"});
    EXPECT_TRUE(help.Out.find("Usage: brevantix-check [OPTIONS] [FILE...]") != std::string::npos)
        << help.Out;
    EXPECT_EQ(help.Err, "");
}

// --quiet keeps the exit status, 2 here from the missing file, but drops every output, even the
// message about the missing file.
TEST(CheckStatus, QuietPrintsNothing)
{
    TempDir dir;
    const auto run = Check({"--quiet", CopyFixture(dir, "faults.igs"), dir / "missing.igs"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
}

// Each of the three non-files is tried both with and without --no-copy, so the result does not
// depend on whether a copy would be written.
TEST(CheckStatus, FileNotAnalysedPrintsNoTree)
{
    // A path that names no ordinary file: its message on stderr and no tree; with several files
    // only its heading.
    TempDir dir;
    // One clean copy serves every round; a clean file leaves no copy behind, so the folder looks
    // the same to each round.
    const std::string clean = CopyFixture(dir, "clean.igs");
    const std::pair<const char*, std::string> paths[] = {
        {"missing file", dir / "missing.igs"}, {"folder", dir.Text()}, {"empty path", ""}};
    for (const auto& [name, path] : paths) {
        for (const bool noCopy : {false, true}) {
            SCOPED_TRACE(std::string(name) + (noCopy ? ", --no-copy" : ""));
            std::vector<std::string> options;
            if (noCopy)
                options.push_back("--no-copy");
            // The non-file alone: status 2, an empty stdout and the "no such ordinary file"
            // message.
            auto alone = options;
            alone.push_back(path);
            const auto run = Check(alone);
            EXPECT_EQ(run.Status, 2);
            EXPECT_EQ(run.Out, "");
            EXPECT_NE(run.Err.find("no such ordinary file"), std::string::npos) << run.Err;

            // The clean file's tree when checked alone, used to build the batch output expected
            // below.
            auto cleanAlone = options;
            cleanAlone.push_back(clean);
            const std::string cleanTree = Check(cleanAlone).Out;
            ASSERT_NE(cleanTree, "");
            auto batch = cleanAlone;
            batch.push_back(path);
            // With several files each output gets a "==> path <==" heading and a blank line before
            // the next heading; the non-file contributes its heading and nothing under it.
            EXPECT_EQ(Check(batch).Out,
                      "==> " + clean + " <==\n" + cleanTree + "\n==> " + path + " <==\n");
        }
    }
}

// Parses only the first line of JSON Lines output; any later records are ignored, so with several
// files it yields the first argument's record.
nlohmann::json OnlyRecord(const std::string& jsonLines)
{
    std::istringstream lines(jsonLines);
    std::string line;
    std::getline(lines, line);
    return nlohmann::json::parse(line);
}

// --no-copy leaves the folder listing and both files' bytes exactly as they were, even for a
// faulty file and one whose scan stops.
TEST(CheckCopy, NoCopyWritesNothing)
{
    TempDir dir;
    const std::string faults = CopyFixture(dir, "faults.igs");
    const std::string stopped = CopyFixture(dir, "stopped.igs");
    const auto before = Listing(dir.Text());
    const auto run = Check({"--json", "--no-copy", faults, stopped});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(Listing(dir.Text()), before);
    EXPECT_EQ(ReadBytes(faults), ReadBytes(kFixtures + "/faults.igs"));
    EXPECT_EQ(ReadBytes(stopped), ReadBytes(kFixtures + "/stopped.igs"));
    // The first record is that of faults.igs, the first file given; its first error group counts 2
    // findings.
    const auto record = OnlyRecord(run.Out);
    EXPECT_EQ(record["copy"]["fate"], "not written");
    EXPECT_EQ(record["errors"][0]["Found"], 2);
}

// By default a faulty file stays as it is and its mended copy is kept beside it, named from the
// stem plus "_Modi": faults.igs gives faults_Modi.igs.
TEST(CheckCopy, CopyStaysBesideAFileWithFaults)
{
    TempDir dir;
    const std::string faults = CopyFixture(dir, "faults.igs");
    const auto run = Check({"--json", faults});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(ReadBytes(faults), ReadBytes(kFixtures + "/faults.igs"));
    const auto record = OnlyRecord(run.Out);
    EXPECT_EQ(record["copy"]["fate"], "kept");
    EXPECT_EQ(record["copy"]["path"], dir / "faults_Modi.igs");
    EXPECT_TRUE(Exists(dir / "faults_Modi.igs"));
}

// A plain run in a separate folder first gives the mended text that --replace is expected to put
// in place of the file.
TEST(CheckCopy, ReplaceSwapsTheCopyIn)
{
    TempDir plain;
    Check({CopyFixture(plain, "faults.igs")});
    const std::string mended = ReadBytes(plain / "faults_Modi.igs");
    ASSERT_FALSE(mended.empty());

    TempDir dir;
    const std::string faults = CopyFixture(dir, "faults.igs");
    const std::string clean = CopyFixture(dir, "clean.igs");
    // With --replace the faulty file receives the mended text and its old bytes go to faults.back;
    // the clean file's copy is deleted, so no clean_Modi.igs appears.
    const auto run = Check({"--json", "--replace", faults, clean});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(ReadBytes(faults), mended);
    EXPECT_EQ(ReadBytes(dir / "faults.back"), ReadBytes(kFixtures + "/faults.igs"));
    EXPECT_EQ(Listing(dir.Text()),
              (std::vector<std::string>{"clean.igs", "faults.back", "faults.igs"}));
    // The records come in argument order: faults.igs first, then clean.igs.
    std::istringstream lines(run.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(nlohmann::json::parse(line)["copy"]["fate"], "replaced");
    std::getline(lines, line);
    EXPECT_EQ(nlohmann::json::parse(line)["copy"]["fate"], "deleted");

    // The mended file has no fault left.
    EXPECT_EQ(Check({"--no-copy", faults}).Status, 0);
}

// Three files with an IGES name but no IGES content must be refused without writing anything, even
// with --replace and --repair given.
TEST(CheckNotIges, FileWithoutASectionLetterIsNeitherCopiedNorReplaced)
{
    // Every line built here is shorter than 73 characters, so no line has a column 73 at all.
    std::string text;
    for (int n = 0; text.size() < 33877; ++n)
        text += "Line " + std::to_string(n) + " of a text that has an IGES file's name only.\n";
    // Bytes that no text holds in the first 64 kB, and a card with its section letter beyond
    // the part read first (256 kB), where a binary file may hold one by chance.
    std::string binary;
    // Lines of 99 bytes of value 1 plus a newline, until the text reaches 300,000 bytes.
    while (binary.size() < 300'000)
        binary += std::string(99, '\x01') + "\n";
    // 72 blanks fill columns 1 to 72, so the S stands in column 73, but only past the first part
    // that is read.
    binary += std::string(72, ' ') + "S      1\n";
    // The one-byte file is the smallest input that is not empty.
    const std::pair<const char*, std::string> files[] = {
        {"text", text}, {"1 byte", "x"}, {"binary", binary}};
    for (const auto& [name, bytes] : files) {
        for (const bool json : {true, false}) {
            SCOPED_TRACE(std::string(name) + (json ? ", json" : ""));
            TempDir dir;
            const std::string path = dir / "part.igs";
            WriteBytes(path, bytes);
            // --replace and --repair would both write if the file were taken for IGES; the listing
            // and byte checks below show they did not.
            std::vector<std::string> args = {"--replace", "--repair", path};
            if (json)
                args.insert(args.begin(), "--json");
            const auto run = Check(args);
            // Refused files are "not analysed": status 2 and exactly one message line on stderr.
            EXPECT_EQ(run.Status, 2);
            const std::string failure =
                path + ": not an IGES file: no line has a section letter in column 73";
            EXPECT_EQ(run.Err, "brevantix-check: " + failure + "\n");
            // The JSON record carries the same failure text as stderr and a copy fate of "not
            // written"; the text output stays empty.
            if (json) {
                const auto record = OnlyRecord(run.Out);
                EXPECT_EQ(record["status"], "not-analysed");
                EXPECT_EQ(record["failure"], failure);
                EXPECT_EQ(record["copy"]["fate"], "not written");
            } else {
                EXPECT_EQ(run.Out, "");
            }
            EXPECT_EQ(Listing(dir.Text()), std::vector<std::string>{"part.igs"});
            // Compared with == inside EXPECT_TRUE, so a failure prints the short note rather than
            // the 300 kB file.
            EXPECT_TRUE(ReadBytes(path) == bytes) << "the file changed";
        }
    }
}

// --convert-unix rewrites the file in place before the check; the converted unix.igs is then byte
// for byte the clean fixture.
TEST(CheckConvert, UnixLineEndsAreConvertedFirst)
{
    TempDir dir;
    const std::string unixFile = CopyFixture(dir, "unix.igs");
    const auto run = Check({"--json", "--convert-unix", unixFile});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const auto record = OnlyRecord(run.Out);
    EXPECT_EQ(record["converted"], true);
    EXPECT_EQ(record["result"]["PLineCount"], 2);
    EXPECT_EQ(ReadBytes(unixFile), ReadBytes(kFixtures + "/clean.igs"));

    // Already converted: left alone.
    EXPECT_EQ(OnlyRecord(Check({"--json", "--convert-unix", unixFile}).Out)["converted"], false);
    // Not asked for: the file is read with LF line ends, as it stands.
    const std::string again = CopyFixture(dir, "unix.igs", "again.igs");
    // A second copy is checked without conversion: it is read with its LF line ends, finds the
    // same 2 P lines, has 0 in its first error group and keeps its bytes.
    const auto plain = OnlyRecord(Check({"--json", "--no-copy", again}).Out);
    EXPECT_EQ(plain["converted"], false);
    EXPECT_EQ(plain["result"]["PLineCount"], 2);
    EXPECT_EQ(plain["errors"][0]["Found"], 0);
    EXPECT_EQ(ReadBytes(again), ReadBytes(kFixtures + "/unix.igs"));
}

// Four rounds of four fixtures and one missing path give 20 arguments; the round number prefixed
// to each name keeps every stem distinct, so none is refused as a shared stem.
TEST(CheckJobs, TwoJobsGiveTheOutputOfOne)
{
    TempDir dir;
    std::vector<std::string> files;
    const char* const fixtures[] = {"clean.igs", "faults.igs", "stopped.igs", "unix.igs"};
    for (int round = 0; round < 4; ++round) {
        for (const char* name : fixtures)
            files.push_back(CopyFixture(dir, name, std::to_string(round) + name));
        files.push_back(dir / ("missing" + std::to_string(round) + ".igs"));
    }
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        auto args = files;
        if (json)
            args.insert(args.begin(), "--json");
        auto one = args;
        // The job count goes in front of the other arguments; with --json it comes before that
        // option as well.
        one.insert(one.begin(), {"--jobs", "1"});
        auto two = args;
        two.insert(two.begin(), {"--jobs", "2"});
        const auto serial = Check(one);
        const auto parallel = Check(two);
        EXPECT_EQ(serial.Status, 2);
        // Two jobs must match one job in status, stdout and stderr alike, so output order follows
        // the arguments and not the order in which the work finishes.
        EXPECT_EQ(parallel.Status, serial.Status);
        EXPECT_EQ(parallel.Out, serial.Out);
        EXPECT_EQ(parallel.Err, serial.Err);
    }
}

// Runs with one job and with two: the refusal does not depend on running in parallel.
TEST(CheckBatch, OneStemTwiceIsCheckedOnceAndTheOtherRefused)
{
    // part.igs and part.iges would share part_Modi.igs and part.back: in parallel with
    // --replace, one file could end up holding the other's mended text.
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        // The stem "part" is shared: part.igs is faulty and part.iges is clean.
        const std::string first = CopyFixture(dir, "faults.igs", "part.igs");
        const std::string second = CopyFixture(dir, "clean.igs", "part.iges");
        const std::string firstBytes = ReadBytes(first);
        const std::string secondBytes = ReadBytes(second);
        // The first file is checked and replaced; the second, checked later in the same run, would
        // write the same part_Modi.igs and part.back, so it is refused and the run exits 2.
        const auto run = Check({"--replace", "--jobs", jobs, first, second});
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find(second + ": not checked"), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("the check of " + first), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("separate run"), std::string::npos) << run.Err;
        // The first was swapped for its copy; the second is untouched.
        EXPECT_EQ(ReadBytes(dir / "part.back"), firstBytes);
        EXPECT_NE(ReadBytes(first), firstBytes);
        EXPECT_EQ(ReadBytes(second), secondBytes);
        // A separate run checks it (its copy is deleted: no fault).
        EXPECT_EQ(Check({second}).Status, 0);
    }
}

// "/./" names the same file by a different path; it is recognised as that file and checked once.
TEST(CheckBatch, SameFileNamedTwiceIsCheckedOnce)
{
    TempDir dir;
    const std::string file = CopyFixture(dir, "faults.igs", "a.igs");
    const std::string again = dir.Text() + "/./a.igs";
    const auto run = Check({"--json", file, again});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find(again + ": the same file as " + file + ", checked once"),
              std::string::npos)
        << run.Err;
    std::istringstream lines(run.Out);
    std::string line;
    std::vector<nlohmann::json> records;
    while (std::getline(lines, line))
        records.push_back(nlohmann::json::parse(line));
    // Still one record per argument: the second carries same_as with the first path instead of a
    // check of its own.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["copy"]["fate"], "kept");
    EXPECT_EQ(records[1]["same_as"], file);
    // Only one mended copy exists, a_Modi.igs, from the single check.
    EXPECT_EQ(Listing(dir.Text()), (std::vector<std::string>{"a.igs", "a_Modi.igs"}));
}

// a_Modi.igs is the name a.igs's own copy would take; with --no-copy nothing is written, so both
// files are checked and the exit is 1, the higher of 1 and 0.
TEST(CheckBatch, InputThatIsAnotherInputsCopyIsRefused)
{
    TempDir dir;
    const std::string file = CopyFixture(dir, "faults.igs", "a.igs");
    const std::string copy = CopyFixture(dir, "clean.igs", "a_Modi.igs");
    const auto run = Check({"--no-copy", file, copy});
    EXPECT_EQ(run.Status, 1) << "nothing is written: both are checked";
    // When copies are written, the argument that is a.igs's copy is refused and the run exits 2.
    const auto written = Check({file, copy});
    EXPECT_EQ(written.Status, 2);
    EXPECT_NE(written.Err.find(copy + ": not checked"), std::string::npos) << written.Err;
}

#ifndef _WIN32
// The copy's name follows the file the link points to, not the link's own name l.igs.
TEST(CheckBatch, CopyOfALinksFileIsTheNameOfAnotherInput)
{
    // The check of the link writes real/a_Modi.igs, beside the file the link names: the
    // argument of that name is not checked at the same time.
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    CopyFixture(dir, "faults.igs", "real/a.igs");
    const std::string copy = CopyFixture(dir, "clean.igs", "real/a_Modi.igs");
    // The link's target is relative, so it resolves from the link's folder to real/a.igs.
    std::filesystem::create_symlink("real/a.igs", dir / "l.igs");
    const auto run = Check({dir / "l.igs", copy});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(copy + ": not checked"), std::string::npos) << run.Err;
}
#endif

// A folder at the file's path plus "~!" makes the conversion fail; the message names that path as
// in the way, and the file keeps its bytes.
TEST(CheckConvert, FailedConversionSaysWhyAndLeavesTheFile)
{
    TempDir dir;
    const std::string unixFile = CopyFixture(dir, "unix.igs", "u.igs");
    const std::string bytes = ReadBytes(unixFile);
    std::filesystem::create_directory(unixFile + "~!");
    const auto run = Check({"--convert-unix", unixFile});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "brevantix-check: " + unixFile +
                           ": the line-end conversion failed: cannot convert the line ends: " +
                           unixFile + "~! is in the way (not an ordinary file)\n");
    EXPECT_EQ(ReadBytes(unixFile), bytes);
    const auto json = Check({"--json", "--convert-unix", unixFile});
    EXPECT_EQ(json.Status, 2);
    // The JSON record's failure gives the same reason as the text run's stderr.
    EXPECT_NE(OnlyRecord(json.Out)["failure"].get<std::string>().find("~! is in the way"),
              std::string::npos);
}

#ifndef _WIN32
// A FIFO is refused by its type alone; opening one for reading would block the test until some
// writer opened it.
TEST(CheckConvert, NamedPipeIsRefusedNotOpened)
{
    TempDir dir;
    const std::string pipe = dir / "pipe.igs";
    // Creates the FIFO, readable and writable by the owner only, where a file would be.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto run = Check({"--convert-unix", pipe});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "brevantix-check: " + pipe +
                           ": the line-end conversion failed: not an ordinary file\n");
}
#endif

// The exit status depends on the findings' severity: a warning counts only with --strict, an error
// always counts, and a notice never does.
TEST(CheckFindings, ExitStatusFollowsTheirSeverity)
{
    TempDir dir;
    // clean.igs has no fault of the tally but a warning: a byte above 127 in a Start line.
    const std::string clean = CopyFixture(dir, "clean.igs");
    // A structure error and nothing else: the T line counts 9 P lines, the file has 2.
    std::string bytes = ReadBytes(clean);
    // Searched from the last "S0000002" onward, so the match is the one that follows it, which the
    // comment above gives as the T line's count of P lines.
    const auto at = bytes.find("P0000002", bytes.rfind("S0000002"));
    ASSERT_NE(at, std::string::npos);
    // Same length, eight characters, so every column after the change stays where it was.
    bytes.replace(at, 8, "P0000009");
    const std::string miscounted = dir / "miscounted.igs";
    WriteBytes(miscounted, bytes);
    // unix.igs without its byte above 127: Unix line ends and nothing else.
    std::string unixBytes = ReadBytes(kFixtures + "/unix.igs");
    // Each byte 0xE9 becomes "e", so the file length stays the same and only the Unix line ends
    // remain to be found.
    std::replace(unixBytes.begin(), unixBytes.end(), '\xE9', 'e');
    const std::string unixFile = dir / "unix.igs";
    WriteBytes(unixFile, unixBytes);
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"a warning alone", {clean}, 0},
        {"a warning with --strict", {"--strict", clean}, 1},
        {"an error finding", {"--no-copy", miscounted}, 1},
        {"Unix line ends: a notice, even with --strict", {"--strict", "--no-copy", unixFile}, 0},
        {"Unix line ends read as written", {"--strict-line-ends", "--no-copy", unixFile}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.args).Status, c.status);
    }
    // The miscounted file's record shows one terminate-count finding, listed last, at severity
    // error, with the 9 and the 2 in its message.
    const auto json = OnlyRecord(Check({"--json", "--no-copy", miscounted}).Out);
    ASSERT_EQ(json["finding_counts"]["terminate-count"], 1);
    const auto& finding = json["findings"].back();
    EXPECT_EQ(finding["code"], "terminate-count");
    EXPECT_EQ(finding["severity"], "error");
    EXPECT_EQ(finding["message"], "T line counts 9 P lines; the file has 2");
}

// Lines without a section letter followed by a Terminate card, so that the file is an IGES
// file with faults rather than no IGES file at all.
std::string WithATerminateCard(std::string lines)
{
    // Adds 72 blanks and "T0000001", putting the T in column 73; lines end with a CR alone, as in
    // the lines passed in.
    return lines + std::string(72, ' ') + "T0000001\r";
}

// 250 empty lines give 250 no-section-letter findings; --max-findings limits the listed findings,
// never the count.
TEST(CheckFindings, MaxFindingsKeepsTheFirstAndCountsAll)
{
    TempDir dir;
    const std::string path = dir / "blank.igs";
    WriteBytes(path, WithATerminateCard(std::string(250, '\r')));
    for (const auto& [max, kept] :
         {std::pair{"100", 100u}, std::pair{"3", 3u}, std::pair{"0", 250u}}) {
        SCOPED_TRACE(max);
        const auto record =
            OnlyRecord(Check({"--json", "--no-copy", "--max-findings", max, path}).Out);
        // The count stays 250 whatever the limit.
        EXPECT_EQ(record["finding_counts"]["no-section-letter"], 250);
        std::vector<int> lines;
        for (const auto& finding : record["findings"]) {
            if (finding["code"] == "no-section-letter")
                lines.push_back(finding["line"].get<int>());
        }
        ASSERT_EQ(lines.size(), kept);
        EXPECT_EQ(lines.front(), 1);
        EXPECT_EQ(lines.back(), static_cast<int>(kept));
    }
    // A negative limit is a usage error.
    EXPECT_EQ(Check({"--max-findings", "-1", path}).Status, 64);
}

// The text tree says how many findings of a code it does not list, under the code's own
// node; --max-findings 0 lists them all.
TEST(CheckFindings, TextTreeSaysHowManyMore)
{
    // The same file of 250 empty lines, shown as a text tree instead of JSON.
    TempDir dir;
    const std::string path = dir / "blank.igs";
    WriteBytes(path, WithATerminateCard(std::string(250, '\r')));
    // One finding's line in the tree, with % standing for the line number.
    const std::string finding =
        "      Line %: No section letter in column 73: line left out of the copy\n";
    const auto line = [&finding](int number) {
        std::string text = finding;
        text.replace(text.find('%'), 1, std::to_string(number));
        return text;
    };
    // What remains to tell is 250 minus the limit: 3 leaves 247 and 100 leaves 150; with 0 every
    // finding is listed and nothing is told.
    for (const auto& [max, more] :
         {std::pair{"3", std::string("247")}, std::pair{"100", std::string("150")},
          std::pair{"0", std::string()}}) {
        SCOPED_TRACE(max);
        const auto run = Check({"--no-copy", "--max-findings", max, path});
        EXPECT_EQ(run.Status, 1);
        const int kept = more.empty() ? 250 : std::stoi(max);
        const std::string lastKept = line(kept);
        const auto at = run.Out.find(lastKept);
        ASSERT_NE(at, std::string::npos) << run.Out;
        const std::string after = run.Out.substr(at + lastKept.size());
        const std::string told =
            more.empty() ? std::string() : "      \xE2\x80\xA6 and " + more + " more\n";
        // Right after the last kept finding comes the "more" line, if any, and then the "
        // Findings" node; rfind at position 0 tests that the text starts there.
        EXPECT_EQ(after.rfind(told + "  Findings\n", 0), 0u) << after;
        EXPECT_EQ(run.Out.find(line(kept + 1)), std::string::npos);
    }
}

// A report of more findings than a worker makes ahead (12,000 kept) is written from the kept
// findings when its turn comes: between reports made ahead, with one job or two, each file's
// output is the output of that file checked alone, in argument order.
TEST(CheckFindings, AReportOfManyFindingsIsWrittenInItsTurn)
{
    // first.igs has 12,000 lines without a section letter and second.igs 12,001, both with all
    // findings listed; between them a faulty fixture, and a missing path last.
    TempDir dir;
    const std::string first = dir / "first.igs";
    const std::string second = dir / "second.igs";
    std::string lines;
    for (int i = 0; i < 12'000; ++i)
        lines += "x\r";
    WriteBytes(first, WithATerminateCard(lines));
    WriteBytes(second, WithATerminateCard(lines + "y\r"));
    const std::vector<std::string> files = {first, CopyFixture(dir, "faults.igs"), second,
                                            dir / "missing.igs"};
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // --max-findings 0 lists every finding, so each of the large reports really holds 12,000
        // or more lines.
        std::vector<std::string> options = {"--no-copy", "--max-findings", "0"};
        if (json)
            options.push_back("--json");
        std::string expected;
        // The expected output joins each file checked alone: in text, headings and a blank line
        // between files; in JSON, the records one after another.
        for (const auto& file : files) {
            auto alone = options;
            alone.push_back(file);
            const auto run = Check(alone);
            if (json)
                expected += run.Out;
            else
                expected += (expected.empty() ? "" : "\n") + ("==> " + file + " <==\n") + run.Out;
        }
        const std::string line12000 =
            json ? "\"line\":12000," : "Line 12000: No section letter in column 73";
        EXPECT_NE(expected.find(line12000), std::string::npos);
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(jobs);
            auto args = options;
            args.insert(args.end(), {"--jobs", jobs});
            args.insert(args.end(), files.begin(), files.end());
            const auto run = Check(args);
            // The missing path makes the run exit 2.
            EXPECT_EQ(run.Status, 2);
            // Compared with == inside EXPECT_TRUE, so a failure does not print outputs of many
            // thousand lines.
            EXPECT_TRUE(run.Out == expected) << "the outputs differ";
        }
    }
}

// The clean fixture with two faults that the file itself settles: a TAB in the data of P line
// 10 and the T line counting 5 P lines where there are 2.
std::string RepairableFile(const TempDir& dir)
{
    std::string text = ReadBytes(kFixtures + "/clean.igs");
    const auto p = text.find("110,0.,0.,0.,10.,0.,0.; ");
    // Offset 23 is the 24th character of the match, the blank after the ";", which the repair
    // later reports as column 24.
    text[p + 23] = '\t';
    // The T line's count of P lines, followed by 40 blanks and the T line's own sequence field; it
    // becomes P0000005 where the file has 2 P lines.
    const auto t = text.find("P0000002                                        T0000001");
    text.replace(t, 8, "P0000005");
    const std::string path = dir / "repairable.igs";
    WriteBytes(path, text);
    return path;
}

TEST(CheckRepair, RepairsAreMadeReportedAndLeaveNothingToRepair)
{
    TempDir dir;
    const std::string path = RepairableFile(dir);
    const auto run = Check({"--json", "--repair", path});
    // --repair mends the copy, but the finding on the file itself still counts, so the exit is 1.
    EXPECT_EQ(run.Status, 1) << "the exit status follows the file's findings";
    const auto record = OnlyRecord(run.Out);
    EXPECT_EQ(record["finding_counts"]["terminate-count"], 1);
    const auto& repairs = record["repairs"];
    // Exactly two repairs, in the order of their lines: 10 first, then 12.
    ASSERT_EQ(repairs.size(), 2u) << record.dump();
    EXPECT_EQ(repairs[0]["code"], "repaired-control-character");
    EXPECT_EQ(repairs[0]["line"], 10);
    EXPECT_EQ(repairs[0]["column"], 24);
    EXPECT_EQ(repairs[0]["old"], "\t");
    EXPECT_EQ(repairs[0]["new"], " ");
    EXPECT_EQ(repairs[1]["code"], "repaired-terminate-count");
    EXPECT_EQ(repairs[1]["line"], 12);
    EXPECT_EQ(repairs[1]["old"], "P0000005");
    EXPECT_EQ(repairs[1]["new"], "P0000002");
    EXPECT_EQ(repairs[1]["message"],
              "T line's count of P lines \"P0000005\" \xE2\x86\x92 \"P0000002\", the number "
              "in the copy");
    // repair_counts tallies the repairs by code, one of each here.
    EXPECT_EQ(record["repair_counts"],
              (nlohmann::json{{"repaired-control-character", 1}, {"repaired-terminate-count", 1}}));
    EXPECT_EQ(record["copy"]["fate"], "kept");

    // The repaired copy is the clean file, byte for byte: nothing left to repair.
    const std::string copy = dir / "repairable_Modi.igs";
    // Both repairs undo exactly what RepairableFile changed, so the copy equals the clean fixture
    // byte for byte.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(kFixtures + "/clean.igs"));
    // Repairing the copy finds nothing more to do: the repairs list is an empty array.
    const auto again = OnlyRecord(Check({"--json", "--no-copy", "--repair", copy}).Out);
    EXPECT_EQ(again["repairs"], nlohmann::json::array());

    // The text tree lists the repairs after the findings.
    const auto tree = Check({"--no-copy", "--repair", path}).Out;
    // In the tree the Repairs node comes after the findings, one line per repair at four spaces of
    // indent.
    EXPECT_NE(tree.find("  Repairs\n    Line 10: 1 TAB(s) made blanks\n    Line 12: T line's"),
              std::string::npos)
        << tree;
}

// Without --repair the record still has the repair fields, as an empty array and an empty object,
// and no mended copy stays on disk.
TEST(CheckRepair, WithoutTheOptionNothingIsRepaired)
{
    TempDir dir;
    const std::string path = RepairableFile(dir);
    const auto record = OnlyRecord(Check({"--json", path}).Out);
    EXPECT_EQ(record["repairs"], nlohmann::json::array());
    EXPECT_EQ(record["repair_counts"], nlohmann::json::object());
    // The tally has no fault: the copy, only mended, is not kept.
    EXPECT_EQ(record["copy"]["fate"], "deleted");
    EXPECT_FALSE(Exists(dir / "repairable_Modi.igs"));
}

} // namespace
} // namespace cli

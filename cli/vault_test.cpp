// Whole folder trees and lists of names: the walk of --recursive (its order, what it takes and
// leaves, folders it can't read), --files-from, the run's summary against its JSON lines, and
// names taken and reported one at a time.

#include "cli/check.h"
#include "cli/file_source.h"
#include "cli/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Check;
using testing::CopyFixture;
using testing::TempDir;
using Json = nlohmann::json;

std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(Json::parse(line));
    return lines;
}

// The name of a JSON line: its bytes when they are not UTF-8.
[[maybe_unused]] std::string PathOf(const Json& line) // used by the POSIX tests only
{
    if (!line.contains("path_bytes"))
        return line["path"].get<std::string>();
    // Base64 back to bytes.
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned group = 0;
    int bits = 0;
    for (const char c : line["path_bytes"].get<std::string>()) {
        if (c == '=')
            break;
        group = (group << 6) | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFFu);
        }
    }
    return bytes;
}

// The trees below hold names that Windows does not allow (a line end in a name, bytes that are
// not UTF-8): they are POSIX tests.
#ifndef _WIN32

const std::string kFixtures = BREVANTIX_CLI_FIXTURE_DIR;

std::vector<std::string> PathsOf(const std::string& out)
{
    std::vector<std::string> paths;
    for (const Json& line : JsonLines(out))
        paths.push_back(PathOf(line));
    return paths;
}

// A tree with what a vault holds: upper-case extensions, blanks, a line end and bytes that are
// not UTF-8 in names, other extensions, a link to a file and a link to a folder.
struct Vault
{
    TempDir Dir;
    std::string Root = Dir / "vault";

    Vault()
    {
        fs::create_directories(Root + "/a/deep");
        fs::create_directories(Root + "/b");
        Put("clean.igs", "a/deep/c.igs");
        Put("faults.igs", "a/x y.iges");
        Put("clean.igs", "a.txt");
        Put("clean.igs", "b/Z.IGS");
        Put("clean.igs", "b/notes.igs.bak");
        Put("stopped.igs", "b/new\nline.igs");
        Put("faults.igs", "b/\xff\xfe.IgEs");
        Put("clean.igs", "top.igs");
        fs::create_directory_symlink("../a", Root + "/b/link-to-a");
        fs::create_symlink("../top.igs", Root + "/b/link.igs");
    }

    void Put(const std::string& fixture, const std::string& as) const
    {
        fs::copy_file(kFixtures + "/" + fixture, Root + "/" + as);
    }

    std::string operator/(const std::string& name) const { return Root + "/" + name; }
};

TEST(CheckRecursive, WalksInTheOrderOfTheNamesWhateverTheJobs)
{
    const Vault vault;
    // In the order of the names' bytes: "Z" before "l", "n" before 0xFF.
    std::vector<std::string> expected = {vault / "a/deep/c.igs", vault / "a/x y.iges",
                                         vault / "b/Z.IGS"};
    expected.push_back(vault / "b/link.igs"); // a link to a file is taken; to a folder, not
    expected.push_back(vault / "b/new\nline.igs");
    expected.push_back(vault / "b/\xff\xfe.IgEs");
    expected.push_back(vault / "top.igs");

    std::string first;
    for (const char* jobs : {"1", "2", "5"}) {
        SCOPED_TRACE(jobs);
        const auto run = Check({"--json", "--no-copy", "--jobs", jobs, "-r", vault.Root});
        EXPECT_EQ(run.Status, 2) << "the stopped file";
        EXPECT_EQ(PathsOf(run.Out), expected);
        if (first.empty())
            first = run.Out;
        EXPECT_EQ(run.Out, first);
    }
    // The link and its target are one file, checked once.
    EXPECT_EQ(JsonLines(first).back()["same_as"], vault / "b/link.igs");
}

TEST(CheckRecursive, ExtensionsAndNamesGivenAsTheyStand)
{
    const Vault vault;
    struct Case
    {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Paths;
    };
    const std::vector<Case> cases = {
        {"other extensions",
         {"--ext", "TXT,.bak", "-r", vault.Root},
         {vault / "a.txt", vault / "b/notes.igs.bak"}},
        {"extension repeated",
         {"--ext", "txt", "--ext", "iges", "-r", vault / "a"},
         {vault / "a/x y.iges"}},
        {"a file named is taken whatever its extension",
         {"-r", vault / "a.txt", vault / "a/deep"},
         {vault / "a.txt", vault / "a/deep/c.igs"}},
        {"a folder without -r is not walked", {vault / "a/deep"}, {vault / "a/deep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = {"--json", "--no-copy"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        EXPECT_EQ(PathsOf(Check(args).Out), c.Paths);
    }
}

// The system's folders, except those named, which can't be listed.
class FailingLister final : public FolderLister
{
  public:
    explicit FailingLister(std::vector<std::string> failing) : m_failing(std::move(failing)) {}

    bool IsFolder(const std::string& path) override { return SystemFolderLister().IsFolder(path); }

    bool List(const std::string& path, std::vector<FolderEntry>& entries,
              std::string& failure) override
    {
        if (std::find(m_failing.begin(), m_failing.end(), path) != m_failing.end()) {
            failure = "permission denied";
            return false;
        }
        return SystemFolderLister().List(path, entries, failure);
    }

  private:
    std::vector<std::string> m_failing;
};

TEST(CheckRecursive, AFolderThatCantBeReadIsReportedAndTheWalkGoesOn)
{
    const Vault vault;
    for (const std::string& failing : {vault / "a", vault.Root}) {
        SCOPED_TRACE(failing);
        FailingLister lister({failing});
        auto environment = testing::TestEnvironment();
        environment.Folders = &lister;
        const auto run =
            Check({"--json", "--no-copy", "-r", vault.Root, vault / "top.igs"}, environment);
        EXPECT_EQ(run.Status, 2);
        const auto lines = JsonLines(run.Out);
        ASSERT_FALSE(lines.empty());
        const std::string failure = failing + ": cannot read the folder: permission denied";
        const auto reported = std::find_if(
            lines.begin(), lines.end(), [&](const Json& line) { return line["path"] == failing; });
        ASSERT_NE(reported, lines.end()) << run.Out;
        EXPECT_EQ((*reported)["status"], "not-analysed");
        EXPECT_EQ((*reported)["failure"], failure);
        EXPECT_NE(run.Err.find("brevantix-check: " + failure + "\n"), std::string::npos) << run.Err;
        // What comes after it is still checked.
        EXPECT_EQ(lines.back()["path"], vault / "top.igs");
        EXPECT_EQ(lines.size() > 2, failing != vault.Root);
    }
}

TEST(CheckRecursive, AFolderWithoutReadPermissionIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root from reading a folder";
    const Vault vault;
    ::chmod((vault / "a").c_str(), 0);
    const auto run = Check({"--json", "--no-copy", "-r", vault.Root});
    ::chmod((vault / "a").c_str(), 0755);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(vault / "a" + ": cannot read the folder: permission denied\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(PathsOf(run.Out).back(), vault / "top.igs") << "the walk went on";
}

TEST(CheckFilesFrom, NamesFromAListOrStandardInput)
{
    const Vault vault;
    const std::string names[] = {vault / "b/new\nline.igs", vault / "a/x y.iges",
                                 vault / "b/\xff\xfe.IgEs"};
    std::string nulList;
    for (const auto& name : names)
        nulList += name + '\0';
    struct Case
    {
        const char* Name;
        std::vector<std::string> Args;
        std::string Input;
        std::vector<std::string> Paths;
    };
    const std::vector<Case> cases = {
        {"NUL-separated from standard input",
         {"--files-from", "-", "-0"},
         nulList,
         {names[0], names[1], names[2]}},
        {"lines, empty ones skipped",
         {"--files-from", "-"},
         names[1] + "\n\n" + names[2] + "\n",
         {names[1], names[2]}},
        {"arguments first, then the list",
         {names[2], "--files-from", "-", "--null"},
         names[1] + '\0',
         {names[2], names[1]}},
        {"folders of the list walked with -r",
         {"-r", "--files-from", "-"},
         vault / "a",
         {vault / "a/deep/c.igs", vault / "a/x y.iges"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream input(c.Input);
        auto environment = testing::TestEnvironment();
        environment.Input = &input;
        std::vector<std::string> args = {"--json", "--no-copy"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        EXPECT_EQ(PathsOf(Check(args, environment).Out), c.Paths);
    }

    // A list in a file; a list that can't be opened.
    const std::string list = vault.Dir / "list";
    testing::WriteBytes(list, nulList);
    EXPECT_EQ(PathsOf(Check({"--json", "--no-copy", "-0", "--files-from", list}).Out),
              std::vector<std::string>(std::begin(names), std::end(names)));
    const auto missing = Check({"--json", "--files-from", vault.Dir / "no-list"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Err, "brevantix-check: " + (vault.Dir / "no-list") +
                               ": cannot open the list of files: no such file or directory\n");
}

#endif

// A list of names made as it is read, which notes how much output had been written when each
// further name was asked for.
class WatchedList final : public std::streambuf
{
  public:
    WatchedList(std::string name, std::size_t count, const std::ostringstream& out)
        : m_name(std::move(name)), m_count(count), m_out(out)
    {}

    std::vector<std::size_t> OutputSeen;

  protected:
    int_type underflow() override
    {
        if (m_given == m_count)
            return traits_type::eof();
        OutputSeen.push_back(m_out.str().size());
        m_line = m_name + "\n";
        ++m_given;
        setg(m_line.data(), m_line.data(), m_line.data() + m_line.size());
        return traits_type::to_int_type(m_line[0]);
    }

  private:
    std::string m_name;
    std::size_t m_count;
    const std::ostringstream& m_out;
    std::string m_line;
    std::size_t m_given = 0;
};

TEST(CheckFilesFrom, ReportsComeWhileNamesAreStillRead)
{
    TempDir dir;
    const std::string file = CopyFixture(dir, "clean.igs");
    std::ostringstream out;
    std::ostringstream err;
    WatchedList list(file, 200, out);
    std::istream input(&list);
    auto environment = testing::TestEnvironment();
    environment.Input = &input;
    const int status = RunCheck({"--json", "--no-copy", "--jobs", "2", "--files-from", "-"}, out,
                                err, environment);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(JsonLines(out.str()).size(), 200u);
    ASSERT_EQ(list.OutputSeen.size(), 200u);
    // The run holds a few names per thread at most: the last names are read after most of the
    // reports were written.
    EXPECT_GT(list.OutputSeen.back(), out.str().size() / 2);
}

// A POSIX test: under Wine the run over the corpus folder's POSIX path printed no line.
#ifndef _WIN32
TEST(CheckSummary, CountsAreTheSumOfTheJsonLines)
{
    TempDir dir;
    std::vector<std::string> args = {"--json", "--summary", "--no-copy", "--jobs", "2"};
    for (const char* fixture : {"clean.igs", "faults.igs", "stopped.igs", "unix.igs"})
        args.push_back(CopyFixture(dir, fixture));
    args.push_back(args.back()); // the same file again
    args.push_back(dir / "missing.igs");
    std::error_code error;
    if (fs::is_directory(BREVANTIX_CORPUS_DIR, error)) {
        args.push_back("-r");
        args.push_back(BREVANTIX_CORPUS_DIR);
    }
    const auto run = Check(args);
    const auto lines = JsonLines(run.Out);
    ASSERT_GE(lines.size(), 2u);
    const Json summary = lines.back()["summary"];
    ASSERT_TRUE(summary.is_object()) << lines.back();

    std::map<std::string, std::uint64_t> statuses;
    std::map<std::string, std::uint64_t> findings;
    std::map<std::string, std::uint64_t> repairs;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        ++statuses[lines[i]["status"].get<std::string>()];
        for (const char* key : {"finding_counts", "repair_counts"}) {
            if (!lines[i].contains(key))
                continue; // a name checked under an earlier one
            auto& sums = std::string(key) == "finding_counts" ? findings : repairs;
            for (const auto& [code, count] : lines[i][key].items())
                sums[code] += count.get<std::uint64_t>();
        }
        // The bytes read of a file read to its end are its size.
        if (lines[i]["status"] == "sound" || lines[i]["status"] == "faulty")
            bytes += fs::file_size(PathOf(lines[i]));
    }
    EXPECT_EQ(summary["files"], lines.size() - 1);
    for (const char* status : {"sound", "faulty", "not-analysed", "failed"})
        EXPECT_EQ(summary[status], statuses[status]) << status;
    EXPECT_EQ(summary["finding_counts"], Json(findings));
    EXPECT_EQ(summary["repair_counts"], Json(repairs));
    EXPECT_GE(summary["bytes"].get<std::uint64_t>(), bytes);
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(summary["seconds"].is_number());
    EXPECT_EQ(run.Status, 2);

    // The same totals in words on stderr, without --json.
    args.erase(args.begin(), args.begin() + 2);
    const auto text = Check(args);
    EXPECT_NE(text.Err.find("brevantix-check: " + std::to_string(lines.size() - 1) +
                            " files: " + std::to_string(statuses["sound"]) + " sound, " +
                            std::to_string(statuses["faulty"]) + " faulty, " +
                            std::to_string(statuses["not-analysed"]) + " not analysed, " +
                            std::to_string(statuses["failed"]) + " failed; "),
              std::string::npos)
        << text.Err;
}
#endif

} // namespace
} // namespace cli

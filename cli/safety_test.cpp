// What the checker does to keep files from harm and its output honest: the status of every JSON
// line, the findings kept when a step after the reading fails, the lock against a second run, a
// file that changes while it is checked, permission bits and links with --replace, an
// interrupted run's temporary files, and names and bytes that could fool a terminal.

#include "cli/check.h"
#include "cli/test_support.h"
#include "engine/io/file_io.h"
#include "engine/testing/fake_disk.h"
#include "report/output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

namespace fs = std::filesystem;
using engine::testing::DiskCall;
using engine::testing::FailingDisk;
using testing::Check;
using testing::CopyFixture;
using testing::Exists;
using testing::Listing;
using testing::ReadBytes;
using testing::TempDir;
using testing::TestEnvironment;
using testing::WriteBytes;

const std::string kFixtures = BREVANTIX_CLI_FIXTURE_DIR;

// Every wait for something outside the test's thread ends at this deadline.
constexpr auto kDeadline = std::chrono::seconds(30);

std::vector<nlohmann::json> JsonLines(const std::string& out)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

void Append(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The mended copy of a fixture, as a plain run leaves it.
std::string MendedBytes(const std::string& fixture)
{
    TempDir dir;
    Check({CopyFixture(dir, fixture, "m.igs")});
    return ReadBytes(dir / "m_Modi.igs");
}

// ---------------------------------------------------------------------------------------------
// Every JSON line has a status that matches the exit status, and a failure text when the file
// is neither sound nor faulty.

struct StatusCase
{
    const char* Name;
    // Makes the case's files in the folder and answers the arguments.
    std::function<std::vector<std::string>(const TempDir&)> Arguments;
    int Exit;
    std::vector<std::string> Statuses; // one per JSON line
    // Sets up the disk's failures, when the case has any.
    std::function<void(FailingDisk&, const TempDir&)> Disk = {};
};

TEST(CheckSafety, EveryJsonLineHasAStatusThatMatchesTheExitStatus)
{
    const auto one = [](const char* fixture, std::vector<std::string> options = {},
                        std::function<void(const TempDir&)> setup = {}) {
        return [=](const TempDir& dir) {
            if (setup)
                setup(dir);
            auto args = options;
            args.push_back(CopyFixture(dir, fixture));
            return args;
        };
    };
    const StatusCase cases[] = {
        {"sound file", one("clean.igs"), 0, {"sound"}},
        {"faulty file", one("faults.igs"), 1, {"faulty"}},
        {"scan stopped early", one("stopped.igs"), 2, {"failed"}},
        {"missing file",
         [](const TempDir& dir) { return std::vector{dir / "missing.igs"}; },
         2,
         {"not-analysed"}},
        {"folder", [](const TempDir& dir) { return std::vector{dir.Text()}; }, 2, {"not-analysed"}},
        {"empty path",
         [](const TempDir&) { return std::vector<std::string>{""}; },
         2,
         {"not-analysed"}},
        {"copy name taken by a folder",
         one("faults.igs", {},
             [](const TempDir& dir) { fs::create_directory(dir / "faults_Modi.igs"); }),
         2,
         {"not-analysed"}},
        {"stale backup with --replace",
         one("faults.igs", {"--replace"},
             [](const TempDir& dir) { WriteBytes(dir / "faults.back", "stale"); }),
         2,
         {"failed"}},
        {"backup name taken by a folder with --replace",
         one("faults.igs", {"--replace"},
             [](const TempDir& dir) { fs::create_directory(dir / "faults.back"); }),
         2,
         {"failed"}},
        {"copy that cannot take its name",
         one("faults.igs"),
         2,
         {"failed"},
         [](FailingDisk& disk, const TempDir&) { disk.FailAt(DiskCall::Rename, 1); }},
        {"failed conversion",
         one("unix.igs", {"--convert-unix"},
             [](const TempDir& dir) { fs::create_directory(dir / "unix.igs~!"); }),
         2,
         {"not-analysed"}},
        {"locked by another process",
         one("faults.igs", {"--replace"}),
         2,
         {"not-analysed"},
         [](FailingDisk& disk, const TempDir&) { disk.RefuseLocks(); }},
        {"changed while it was read",
         one("faults.igs"),
         2,
         {"not-analysed"},
         [](FailingDisk& disk, const TempDir& dir) {
             disk.BeforeCall(DiskCall::Read, 1, [&dir] { Append(dir / "faults.igs", "new\r\n"); });
         }},
        {"refused by the batch plan",
         [](const TempDir& dir) {
             return std::vector{CopyFixture(dir, "faults.igs", "part.igs"),
                                CopyFixture(dir, "clean.igs", "part.iges")};
         },
         2,
         {"faulty", "not-analysed"}},
        {"named twice",
         [](const TempDir& dir) {
             const std::string file = CopyFixture(dir, "faults.igs", "a.igs");
             return std::vector{file, dir.Text() + "/./a.igs"};
         },
         1,
         {"faulty", "faulty"}},
        {"missing and faulty",
         [](const TempDir& dir) {
             return std::vector{dir / "missing.igs", CopyFixture(dir, "faults.igs")};
         },
         2,
         {"not-analysed", "faulty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::vector<std::string> args = c.Arguments(dir);
        FailingDisk disk;
        CheckEnvironment environment = TestEnvironment();
        environment.LockWait = std::chrono::milliseconds(0);
        if (c.Disk) {
            c.Disk(disk, dir);
            environment.FileSystem = &disk;
        }
        auto json = args;
        json.insert(json.begin(), "--json");
        const auto run = Check(json, environment);
        EXPECT_EQ(run.Status, c.Exit) << run.Err;
        const auto lines = JsonLines(run.Out);
        ASSERT_EQ(lines.size(), c.Statuses.size()) << run.Out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            EXPECT_EQ(line["status"], c.Statuses[i]) << line.dump();
            if (line.contains("same_as"))
                continue;
            const bool analysed = c.Statuses[i] == "sound" || c.Statuses[i] == "faulty";
            EXPECT_EQ(line["failure"].is_null(), analysed) << line.dump();
            if (!analysed) {
                // stderr tells the same.
                const std::string failure = line["failure"];
                EXPECT_NE(run.Err.find("brevantix-check: " + report::VisibleText(failure) + "\n"),
                          std::string::npos)
                    << run.Err;
            }
            if (c.Statuses[i] == "not-analysed") {
                // Nothing read: no record, or the empty one.
                EXPECT_TRUE(line["result"].is_null() || line["result"]["FullPath"] == "")
                    << line.dump();
                EXPECT_EQ(line["findings"], nlohmann::json::array());
            }
            if (c.Statuses[i] == "failed") {
                // What was read is told.
                EXPECT_TRUE(line["result"].is_object()) << line.dump();
                EXPECT_FALSE(line["finding_counts"].empty()) << line.dump();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A failure after the reading keeps what the scan found: the JSON line and the tree are those of
// the file as read, and the failure is told beside them.

// The disk refuses to create any file, as a read-only one does.
void ReadOnly(FailingDisk& disk)
{
    disk.FailAt(DiskCall::CreateNew, 1, {engine::SystemErrorKind::ReadOnlyFileSystem, 0});
}

constexpr const char* kCopyNotCreated = "faults_Modi.igs: read-only file system";

TEST(CheckSafety, FailureAfterTheReadingKeepsTheFindingsInEveryOutput)
{
    const struct
    {
        const char* name;
        std::function<void(const TempDir&)> setup;
        std::function<void(FailingDisk&)> fail; // the disk's failure, if any
        const char* failureNames;
        std::vector<std::string> options = {"--replace"};
    } cases[] = {
        {"stale backup",
         [](const TempDir& dir) { WriteBytes(dir / "faults.back", "stale"); },
         {},
         "faults.back"},
        {"folder in the backup's place",
         [](const TempDir& dir) { fs::create_directory(dir / "faults.back"); },
         {},
         "faults.back"},
        {"copy that cannot take its name", [](const TempDir&) {},
         [](FailingDisk& disk) { disk.FailAt(DiskCall::Rename, 1); }, "faults_Modi.igs"},
        // A read-only disk: the copy cannot be created, the analysis is still shown.
        {"read-only disk with --replace", [](const TempDir&) {}, ReadOnly, kCopyNotCreated},
        {"read-only disk", [](const TempDir&) {}, ReadOnly, kCopyNotCreated, {}},
        {"read-only disk with --repair",
         [](const TempDir&) {},
         ReadOnly,
         kCopyNotCreated,
         {"--repair"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = CopyFixture(dir, "faults.igs");
        const auto plainJson = JsonLines(Check({"--json", "--no-copy", file}).Out).at(0);
        const auto plainText = Check({"--no-copy", file});
        c.setup(dir);
        for (const bool json : {true, false}) {
            SCOPED_TRACE(json ? "json" : "text");
            FailingDisk disk;
            if (c.fail)
                c.fail(disk);
            CheckEnvironment environment = TestEnvironment();
            environment.FileSystem = &disk;
            std::vector<std::string> args = c.options;
            args.push_back(file);
            if (json)
                args.insert(args.begin(), "--json");
            const auto run = Check(args, environment);
            EXPECT_EQ(run.Status, 2);
            EXPECT_EQ(ReadBytes(file), ReadBytes(kFixtures + "/faults.igs"));
            if (json) {
                const auto line = JsonLines(run.Out).at(0);
                EXPECT_EQ(line["status"], "failed");
                EXPECT_EQ(line["result"], plainJson["result"]);
                EXPECT_EQ(line["errors"], plainJson["errors"]);
                EXPECT_EQ(line["findings"], plainJson["findings"]);
                EXPECT_EQ(line["finding_counts"], plainJson["finding_counts"]);
                const std::string failure = line["failure"];
                EXPECT_NE(failure.find(c.failureNames), std::string::npos) << failure;
                EXPECT_EQ(run.Err, "brevantix-check: " + failure + "\n");
            } else {
                EXPECT_EQ(run.Out, plainText.Out);
                EXPECT_NE(run.Err.find(c.failureNames), std::string::npos) << run.Err;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The lock: a second run on a file another holds waits a little, then gives up with exit
// status 2 and leaves every file as it was.

TEST(CheckSafety, SecondRunOnALockedFileGivesUpAndTouchesNothing)
{
    const struct
    {
        const char* name;
        bool holderExclusive;
        std::vector<std::string> options;
        int exit;
    } cases[] = {
        {"replace beside a writer", true, {"--replace"}, 2},
        {"conversion beside a writer", true, {"--convert-unix"}, 2},
        {"copy beside a writer", true, {}, 2},
        {"read-only beside a writer", true, {"--no-copy"}, 2},
        {"replace beside a reader", false, {"--replace"}, 2},
        {"read-only beside a reader", false, {"--no-copy"}, 1},
        {"copy beside a reader", false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = CopyFixture(dir, "faults.igs");
        engine::fileio::FileLock holder;
        engine::SystemError error;
        ASSERT_EQ(holder.Lock(file, c.holderExclusive, error), engine::fileio::LockOutcome::Locked);
        CheckEnvironment environment = TestEnvironment();
        environment.LockWait = std::chrono::milliseconds(100);
        auto args = c.options;
        args.push_back(file);
        const auto run = Check(args, environment);
        EXPECT_EQ(run.Status, c.exit) << run.Err;
        if (c.exit == 2) {
            EXPECT_EQ(run.Err,
                      "brevantix-check: " + file + " is being checked by another process\n");
            EXPECT_EQ(Listing(dir.Text()), std::vector<std::string>{"faults.igs"});
        }
        EXPECT_EQ(ReadBytes(file), ReadBytes(kFixtures + "/faults.igs"));
    }
}

TEST(CheckSafety, RunWaitsForTheLockAndGoesOnWhenItIsLetGo)
{
    TempDir dir;
    const std::string file = CopyFixture(dir, "faults.igs");
    engine::fileio::FileLock holder;
    engine::SystemError error;
    ASSERT_EQ(holder.Lock(file, true, error), engine::fileio::LockOutcome::Locked);
    CheckEnvironment environment = TestEnvironment();
    environment.LockWait = kDeadline;
    std::vector<std::string> waitedFor;
    environment.LockWaiting = [&](const std::string& path) {
        waitedFor.push_back(path);
        holder.Unlock();
    };
    const auto run = Check({"--replace", file}, environment);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(waitedFor, std::vector<std::string>{file});
    EXPECT_EQ(ReadBytes(dir / "faults.back"), ReadBytes(kFixtures + "/faults.igs"));
    EXPECT_EQ(ReadBytes(file), MendedBytes("faults.igs"));
}

#ifndef _WIN32
// ---------------------------------------------------------------------------------------------
// Second processes.

// A process started for a test, killed when the object goes if it has not ended by then.
class ChildProcess
{
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& out,
                 const std::string& err)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The child starts with the signals at their defaults, whatever the test runner did.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (::posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const { ::kill(m_pid, signal); }

    // The wait status once the process has ended; empty when it did not end by the deadline.
    std::optional<int> Wait()
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!m_status && std::chrono::steady_clock::now() < end) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                m_status = status;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Waits for `condition` to hold, up to the deadline.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(CheckSafety, LockHeldByAnotherProcessMakesTheRunWaitOrGiveUp)
{
    TempDir dir;
    TempDir signals;
    const std::string file = CopyFixture(dir, "faults.igs");
    ChildProcess holder(
        {BREVANTIX_TEST_CHILD, "hold-lock", file, signals / "ready", signals / "release"},
        signals / "out", signals / "err");
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(WaitUntil([&] { return Exists(signals / "ready"); })) << ReadBytes(signals / "err");

    // Held for the whole wait: the run gives up and touches nothing.
    CheckEnvironment environment = TestEnvironment();
    environment.LockWait = std::chrono::milliseconds(200);
    const auto refused = Check({"--replace", file}, environment);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Err, "brevantix-check: " + file + " is being checked by another process\n");
    EXPECT_EQ(Listing(dir.Text()), std::vector<std::string>{"faults.igs"});

    // Let go while the run waits: the run goes on.
    environment.LockWait = kDeadline;
    environment.LockWaiting = [&](const std::string&) { WriteBytes(signals / "release", "go"); };
    const auto run = Check({"--replace", file}, environment);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(ReadBytes(dir / "faults.back"), ReadBytes(kFixtures + "/faults.igs"));
    const auto status = holder.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// faults.igs with `extra` more Start lines (82 bytes each), the Terminate line counting them:
// a large file with the fixture's faults, whose mended copy has none.
std::string WithStartLines(std::size_t extra)
{
    const std::string bytes = ReadBytes(kFixtures + "/faults.igs");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    const auto number = [](std::size_t n) {
        std::string text = std::to_string(n);
        return std::string(7 - text.size(), '0') + text;
    };
    std::string out = lines[0] + "\r\n" + lines[1] + "\r\n";
    out.reserve(bytes.size() + extra * 82);
    for (std::size_t i = 0; i < extra; ++i) {
        std::string card = "Start line " + std::to_string(i);
        card.resize(72, ' ');
        out += card + "S" + number(i + 3) + "\r\n";
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.starts_with("S0000002G"))
            line.replace(1, 7, number(extra + 2));
        out += line + "\r\n";
    }
    return out;
}

std::string WithoutCr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

TEST(CheckSafety, TwoRunsAtOnceNeverCutTheFileShort)
{
    // Two conversions and swaps of one large file started together: one converts and swaps,
    // the other waits and then finds the mended file sound, or gives up; the file's name holds
    // the whole mended copy and the backup the whole converted file, nothing else is left.
    const std::string dos = WithStartLines(150000);
    std::string mended;
    {
        TempDir reference;
        WriteBytes(reference / "big.igs", dos);
        ASSERT_EQ(Check({reference / "big.igs"}).Status, 1);
        mended = ReadBytes(reference / "big_Modi.igs");
        ASSERT_EQ(Check({"--no-copy", reference / "big_Modi.igs"}).Status, 0);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        TempDir outputs;
        const std::string file = dir / "big.igs";
        WriteBytes(file, WithoutCr(dos));
        std::vector<std::unique_ptr<ChildProcess>> runs;
        for (const char* name : {"a", "b"}) {
            runs.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{BREVANTIX_CHECK_PROGRAM, "--json", "--replace",
                                         "--convert-unix", file},
                outputs / (std::string(name) + ".out"), outputs / (std::string(name) + ".err")));
            ASSERT_TRUE(runs.back()->Started());
        }
        std::vector<int> exits;
        std::vector<std::string> fates;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto status = runs[i]->Wait();
            ASSERT_TRUE(status) << "run " << i << " did not end";
            ASSERT_TRUE(WIFEXITED(*status)) << *status;
            exits.push_back(WEXITSTATUS(*status));
            const std::string name = i == 0 ? "a" : "b";
            const auto lines = JsonLines(ReadBytes(outputs / (name + ".out")));
            ASSERT_EQ(lines.size(), 1u);
            fates.push_back(lines[0]["copy"]["fate"]);
            if (exits.back() == 2) {
                EXPECT_EQ(ReadBytes(outputs / (name + ".err")),
                          "brevantix-check: " + file + " is being checked by another process\n");
            }
        }
        // One replaced the file; the other found it mended (its copy deleted) or gave up.
        const bool aFirst = fates[0] == "replaced";
        const std::size_t second = aFirst ? 1 : 0;
        EXPECT_EQ(fates[aFirst ? 0 : 1], "replaced");
        EXPECT_EQ(exits[aFirst ? 0 : 1], 1);
        if (exits[second] == 0)
            EXPECT_EQ(fates[second], "deleted");
        else
            EXPECT_EQ(exits[second], 2);
        EXPECT_TRUE(ReadBytes(file) == mended) << "the file's name holds the whole mended copy";
        EXPECT_TRUE(ReadBytes(dir / "big.back") == dos) << "the backup is the converted file";
        EXPECT_EQ(Listing(dir.Text()), (std::vector<std::string>{"big.back", "big.igs"}));
    }
}

// ---------------------------------------------------------------------------------------------
// An interrupted run removes its temporary files and ends with 128 plus the signal's number.

TEST(CheckSafety, InterruptedRunRemovesItsTemporaryFiles)
{
    const struct
    {
        const char* name;
        int signal;
        std::vector<std::string> options;
        const char* fixture;
        int read;              // the run stops just before this read of the file
        const char* temporary; // the temporary file that exists then
    } cases[] = {
        // The copy is started at the first fault: read 1 finds it, the file is read again
        // (read 2) with the copy.
        {"SIGINT while the copy is written", SIGINT, {}, "faults.igs", 2, "part_Modi.igs~"},
        {"SIGTERM while the copy is written, --replace",
         SIGTERM,
         {"--replace"},
         "faults.igs",
         2,
         "part_Modi.igs~"},
        {"SIGHUP while the file is converted",
         SIGHUP,
         {"--convert-unix"},
         "unix.igs",
         2,
         "part.igs~!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir signals;
        const std::string file = CopyFixture(dir, c.fixture, "part.igs");
        const std::string bytes = ReadBytes(file);
        std::vector<std::string> argv = {BREVANTIX_TEST_CHILD, "stop-at-read",
                                         std::to_string(c.read), signals / "ready"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(file);
        ChildProcess run(argv, signals / "out", signals / "err");
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitUntil([&] { return Exists(signals / "ready"); }))
            << ReadBytes(signals / "err");
        const auto names = Listing(dir.Text());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(names[1].starts_with(c.temporary)) << names[1];

        run.Signal(c.signal);
        const auto status = run.Wait();
        ASSERT_TRUE(status) << "the run did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by the signal itself: " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal);
        EXPECT_EQ(Listing(dir.Text()), std::vector<std::string>{"part.igs"});
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// ---------------------------------------------------------------------------------------------
// --replace keeps the file's permission bits (and owner, where the system allows) on the copy
// that takes its name; a copy kept beside it is never wider than the file.

mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(CheckSafety, CopyTakesThePermissionBitsOfTheFile)
{
    const struct
    {
        const char* name;
        mode_t mode;
        std::vector<std::string> options;
        const char* fixture;
        int exit;
        std::map<std::string, mode_t> modes; // every file of the folder afterwards
    } cases[] = {
        {"private file replaced",
         0600,
         {"--replace"},
         "faults.igs",
         1,
         {{"part.igs", 0600}, {"part.back", 0600}}},
        {"read-only file replaced",
         0444,
         {"--replace"},
         "faults.igs",
         1,
         {{"part.igs", 0444}, {"part.back", 0444}}},
        {"group-readable file replaced",
         0640,
         {"--replace"},
         "faults.igs",
         1,
         {{"part.igs", 0640}, {"part.back", 0640}}},
        {"private file, copy kept",
         0600,
         {},
         "faults.igs",
         1,
         {{"part.igs", 0600}, {"part_Modi.igs", 0600}}},
        {"open file, copy kept",
         0664,
         {},
         "faults.igs",
         1,
         {{"part.igs", 0664}, {"part_Modi.igs", 0664}}},
        {"private Unix file converted and replaced",
         0600,
         {"--convert-unix", "--replace"},
         "unix_faults",
         1,
         {{"part.igs", 0600}, {"part.back", 0600}}},
    };
    const mode_t mask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir / "part.igs";
        if (std::string(c.fixture) == "unix_faults")
            WriteBytes(file, WithoutCr(ReadBytes(kFixtures + "/faults.igs")));
        else
            CopyFixture(dir, c.fixture, "part.igs");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        auto args = c.options;
        args.push_back(file);
        EXPECT_EQ(Check(args).Status, c.exit);
        std::map<std::string, mode_t> modes;
        for (const auto& name : Listing(dir.Text()))
            modes[name] = ModeOf(dir / name);
        EXPECT_EQ(modes, c.modes);
    }
    ::umask(mask);

    // Run by root on another user's file: the copy that takes its name is still theirs.
    if (::geteuid() == 0) {
        TempDir dir;
        const std::string file = CopyFixture(dir, "faults.igs", "part.igs");
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(Check({"--replace", file}).Status, 1);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
}

// ---------------------------------------------------------------------------------------------
// A link as the input: followed, the copy and the backup beside the file it names, under that
// file's stem; the link is never renamed, and JSON tells the names truly.

TEST(CheckSafety, LinkIsFollowedAndNeverRenamed)
{
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        int exit;
        const char* fate;
        std::vector<std::string> real; // what the real file's folder holds afterwards
        bool mended;                   // the real file's name holds the mended copy
    } cases[] = {
        {"replace", {"--replace"}, 1, "replaced", {"a.back", "a.igs"}, true},
        {"copy kept", {}, 1, "kept", {"a.igs", "a_Modi.igs"}, false},
        {"read-only", {"--no-copy"}, 1, "not written", {"a.igs"}, false},
    };
    const std::string original = ReadBytes(kFixtures + "/faults.igs");
    for (const auto& c : cases) {
        for (const bool twoLinks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (twoLinks ? ", a link to a link" : ""));
            TempDir dir;
            fs::create_directory(dir / "real");
            fs::create_directory(dir / "links");
            const std::string real = CopyFixture(dir, "faults.igs", "real/a.igs");
            ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
            fs::create_symlink("../real/a.igs", dir / "links/l.igs");
            std::string link = dir / "links/l.igs";
            if (twoLinks) {
                fs::create_symlink("l.igs", dir / "links/l2.igs");
                link = dir / "links/l2.igs";
            }
            auto args = c.options;
            args.insert(args.begin(), "--json");
            args.push_back(link);
            const auto run = Check(args);
            EXPECT_EQ(run.Status, c.exit) << run.Err;
            const auto line = JsonLines(run.Out).at(0);
            EXPECT_EQ(line["path"], link);
            EXPECT_EQ(line["copy"]["fate"], c.fate);
            const std::string realPath = fs::canonical(dir / "real/a.igs").string();
            const std::string stem = realPath.substr(0, realPath.size() - 4);
            EXPECT_EQ(line["copy"]["path"], stem + "_Modi.igs");
            EXPECT_EQ(line["copy"]["backup"], stem + ".back");

            EXPECT_EQ(Listing(dir / "real"), c.real);
            const std::vector<std::string> links = twoLinks
                                                       ? std::vector<std::string>{"l.igs", "l2.igs"}
                                                       : std::vector<std::string>{"l.igs"};
            EXPECT_EQ(Listing(dir / "links"), links);
            EXPECT_EQ(fs::read_symlink(dir / "links/l.igs"), "../real/a.igs");
            EXPECT_EQ(ReadBytes(real), c.mended ? MendedBytes("faults.igs") : original);
            EXPECT_EQ(ModeOf(real), 0640u);
            if (c.mended) {
                EXPECT_EQ(ReadBytes(dir / "real/a.back"), original);
            }
        }
    }
}

TEST(CheckSafety, LinkToAFileWithoutANameIsNeverSwapped)
{
    // /proc/self/fd/N of a file deleted while open (as /dev/stdin can be): nothing is renamed
    // and nothing is made, neither in /proc nor elsewhere.
    TempDir dir;
    const std::string file = CopyFixture(dir, "faults.igs", "gone.igs");
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    fs::remove(file);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const auto run = Check({"--replace", link});
    ::close(fd);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("cannot examine " + link), std::string::npos) << run.Err;
    EXPECT_TRUE(Listing(dir.Text()).empty());
}

// ---------------------------------------------------------------------------------------------
// Names and bytes that could fool a terminal are shown as escapes in the text output and in the
// messages; the JSON output keeps them as they are.

TEST(CheckSafety, ControlCharactersOfNamesAndContentAreShownVisibly)
{
    TempDir dir;
    // A Start line that would hide the rest of the tree, findings included.
    std::string bytes = ReadBytes(kFixtures + "/faults.igs");
    bytes.replace(0, 9, "\x1B[8mHIDE\x1B");
    const std::string hidden = dir / "hidden.igs";
    WriteBytes(hidden, bytes);
    // Names with a line end and an escape sequence in them.
    const std::string newline = CopyFixture(dir, "faults.igs", "two\nlines.igs");
    const std::string red = CopyFixture(dir, "clean.igs", "\x1B[31mred.igs");
    const std::string missing = dir / "missing\r.igs";

    const auto run = Check({hidden, newline, red, missing});
    EXPECT_EQ(run.Status, 2);
    for (const std::string* output : {&run.Out, &run.Err}) {
        for (const char c : *output) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 32 || c == '\n') << "raw control byte " << int(byte);
            if (byte < 32 && c != '\n')
                break;
        }
    }
    EXPECT_NE(run.Out.find("\n    \\x1b[8mHIDE\\x1b for the checker"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("Line 2: Line of 81 characters"), std::string::npos);
    EXPECT_NE(run.Out.find("==> " + dir.Text() + "/two\\nlines.igs <==\n"), std::string::npos);
    EXPECT_NE(run.Out.find("==> " + dir.Text() + "/\\x1b[31mred.igs <==\n"), std::string::npos);
    EXPECT_TRUE(run.Err.starts_with("brevantix-check: " + dir.Text() +
                                    "/missing\\r.igs: no such ordinary file\n"
                                    "brevantix-check: 4 files: "))
        << run.Err;

    // JSON carries them as they are.
    const auto lines = JsonLines(Check({"--json", "--no-copy", hidden, newline}).Out);
    EXPECT_EQ(lines.at(0)["result"]["SLines"][0].get<std::string>().substr(0, 9),
              "\x1B[8mHIDE\x1B");
    EXPECT_EQ(lines.at(1)["path"], newline);
}

// ---------------------------------------------------------------------------------------------
// A name that is not UTF-8 keeps its bytes in JSON, so that it can be told from a name that
// really holds the replacement characters, and found.

TEST(CheckSafety, NameThatIsNotUtf8KeepsItsBytesInJson)
{
    TempDir dir;
    const std::string raw = CopyFixture(dir, "faults.igs", "\xFF\xFE.igs");
    const std::string lookalike = CopyFixture(dir, "faults.igs", "\xEF\xBF\xBD\xEF\xBF\xBD.igs");
    const auto lines = JsonLines(Check({"--json", "--no-copy", raw, lookalike}).Out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["path"], lines[1]["path"]) << "the same text for both";
    ASSERT_TRUE(lines[0].contains("path_bytes"));
    EXPECT_EQ(lines[0]["path_bytes"], report::Base64(raw));
    EXPECT_EQ(lines[0]["copy"]["path_bytes"], report::Base64(dir / "\xFF\xFE_Modi.igs"));
    EXPECT_FALSE(lines[1].contains("path_bytes"));
    EXPECT_FALSE(lines[1]["copy"].contains("path_bytes"));
}
#endif

} // namespace
} // namespace cli

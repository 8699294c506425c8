// A second process for the checker's tests (POSIX):
//
//   cli_test_child hold-lock FILE READY RELEASE
//       locks FILE (exclusive), creates READY, waits until RELEASE exists, then ends (0).
//   cli_test_child stop-at-read N READY ARGS...
//       runs the checker over ARGS as brevantix-check does, interrupt clean-up included; just
//       before the Nth read of a file it creates READY and waits there for a signal.
//
// Every wait has a deadline of a minute, so that a test that fails never leaves it behind.

#include "cli/check.h"
#include "cli/platform.h"
#include "engine/io/file_io.h"
#include "engine/testing/fake_disk.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::minutes(1);

void Create(const std::string& path)
{
    std::ofstream(path) << "ready\n";
}

int HoldLock(const std::string& file, const std::string& ready, const std::string& release)
{
    engine::fileio::FileLock lock;
    engine::SystemError error;
    if (lock.Lock(file, true, error) != engine::fileio::LockOutcome::Locked) {
        std::cerr << "cannot lock " << file << ": " << error << '\n';
        return 2;
    }
    Create(ready);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!std::filesystem::exists(release)) {
        if (std::chrono::steady_clock::now() > end)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int StopAtRead(int read, const std::string& ready, const std::vector<std::string>& args)
{
    cli::RemoveTemporaryFilesOnInterrupt();
    engine::testing::FailingDisk disk;
    disk.BeforeCall(engine::testing::DiskCall::Read, read, [ready] {
        Create(ready);
        std::this_thread::sleep_for(kDeadline);
        std::exit(4);
    });
    cli::CheckEnvironment environment = cli::CurrentEnvironment();
    environment.FileSystem = &disk;
    return cli::RunCheck(args, std::cout, std::cerr, environment);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "hold-lock")
        return HoldLock(args[1], args[2], args[3]);
    if (args.size() >= 4 && args[0] == "stop-at-read")
        return StopAtRead(std::stoi(args[1]), args[2], {args.begin() + 3, args.end()});
    std::cerr << "usage: cli_test_child hold-lock FILE READY RELEASE\n"
                 "       cli_test_child stop-at-read N READY ARGS...\n";
    return 64;
}

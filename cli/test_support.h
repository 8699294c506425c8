#pragma once

// Helpers of the console checker's tests: temporary folders, whole files, one run of the checker.

#include "cli/check.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli::testing {

// A fresh folder, removed with everything in it when the object goes.
using TempDir = testing_support::TempFolder;

// Whole files (see testing/files.h).
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

// Copies a fixture of cli/testdata into `dir`, under `as` when given; answers the copy's path.
std::string CopyFixture(const TempDir& dir, std::string_view name, std::string_view as = {});

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// What one run of the checker printed and answered.
struct RunResult
{
    int Status = -1;
    std::string Out;
    std::string Err;
};

// The neutral texts, stderr not a terminal, two cores, the system's disk.
CheckEnvironment TestEnvironment();

// Runs the checker with the test environment, or the one given.
RunResult Check(const std::vector<std::string>& args);
RunResult Check(const std::vector<std::string>& args, const CheckEnvironment& environment);

} // namespace cli::testing

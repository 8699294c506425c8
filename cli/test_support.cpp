/*
 * Helpers for the checker's tests: folder listings, fixture copies, text replacement, and single
 * runs of RunCheck with stdout and stderr captured in strings. TestEnvironment sets a neutral
 * language, no terminal and two cores on a default CheckEnvironment.
 */
#include "cli/test_support.h"

#include "cli/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli::testing {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CopyFixture(const TempDir& dir, std::string_view name, std::string_view as)
{
    const std::string target = dir / (as.empty() ? name : as);
    fs::copy_file(fs::path(BREVANTIX_CLI_FIXTURE_DIR) / name, target);
    return target;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // An empty `from` would match at every position, and the loop would never end.
    if (from.empty())
        return text;
    // The search resumes after the inserted text, so a `to` that holds `from` is not replaced
    // again: "aa" with "a" to "ab" gives "abab".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

CheckEnvironment TestEnvironment()
{
    CheckEnvironment environment;
    environment.Language = ui_text::Language::Neutral;
    environment.StderrIsTerminal = false;
    environment.Cores = 2;
    return environment;
}

RunResult Check(const std::vector<std::string>& args)
{
    return Check(args, TestEnvironment());
}

RunResult Check(const std::vector<std::string>& args, const CheckEnvironment& environment)
{
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.Status = RunCheck(args, out, err, environment);
    result.Out = out.str();
    result.Err = err.str();
    return result;
}

} // namespace cli::testing

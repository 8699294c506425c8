#pragma once

// Whole files for the tests of every folder: their bytes, read and written at once, and whether
// a name exists. Paths as text or as std::filesystem::path.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace testing_support {

// The file's bytes. Throws std::runtime_error when it can't be read (a test that reads a file
// that is not there fails, rather than comparing with "").
std::string ReadBytes(const std::filesystem::path& path);

// Writes `bytes` as the whole file, creating it or emptying it first. Throws std::runtime_error
// when it can't be written.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// Whether anything has that name: a file, a folder, or a link, also a link that leads nowhere
// (the name itself is looked at, not what it leads to).
bool Exists(const std::filesystem::path& path);

// Every file of `folder` (not of its subfolders), by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder);

} // namespace testing_support

#pragma once

// Helpers shared by the engine's tests: cards built inline, temporary folders, whole files.

#include "engine/base/text.h"
#include "engine/scan/scan.h"
#include "engine/testing/fake_disk.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine::testing {

// One 80-column card: the data padded to 72 columns, the letter, the number in 7 digits.
std::string Card(std::string_view data, char letter, int sequence);

// Joins lines with CR LF after each.
std::string DosLines(std::initializer_list<std::string_view> lines);

// A fresh folder removed with everything in it when the object goes.
using TempDir = testing_support::TempFolder;

// Whole files (see testing/files.h).
using testing_support::Exists;
using testing_support::FilesIn;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Scan options without a progress report.
ScanOptions Options(bool optCopyFile, bool writeCopy = true);

// How many times a scan of a file of `bytes` with `options` makes `call` when nothing fails (in a
// folder of its own): for tests that aim at the last of them.
int CallsOfAScan(const std::string& bytes, ScanOptions options, DiskCall call);

// A small whole-file fixture of the engine's tests.
std::string FixturePath(std::string_view name);

// The IGES files (.igs, .iges) of the corpus of real files, sorted; none when it is absent.
// The files that its list (MANIFEST.tsv) calls "NOT an IGES file" are left out: they are in
// CorpusFilesThatAreNotIges.
std::vector<std::filesystem::path> CorpusFiles();
std::vector<std::filesystem::path> CorpusFilesThatAreNotIges();

} // namespace engine::testing

#include "engine/testing/test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine::testing {

std::string Card(std::string_view data, char letter, int sequence)
{
    std::string card(data.substr(0, 72));
    card.resize(72, ' ');
    card.push_back(letter);
    std::string number = std::to_string(sequence);
    card.append(7 - std::min<std::size_t>(7, number.size()), '0');
    card += number;
    return card;
}

std::string DosLines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (auto line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

ScanOptions Options(bool optCopyFile, bool writeCopy)
{
    ScanOptions options;
    options.OptCopyFile = optCopyFile;
    options.WriteCopy = writeCopy;
    return options;
}

int CallsOfAScan(const std::string& bytes, ScanOptions options, DiskCall call)
{
    TempDir dir;
    WriteBytes(dir / "part.igs", bytes);
    FailingDisk counting;
    options.FileSystem = &counting;
    AnalysisState state;
    ScanIgesFile(dir / "part.igs", state, options);
    return counting.Calls(call);
}

std::string FixturePath(std::string_view name)
{
    return std::string(BREVANTIX_FIXTURE_DIR) + "/" + std::string(name);
}

namespace {

// The corpus's files, and whether its list (MANIFEST.tsv: the name first, the notes last) says
// that a file is not an IGES file.
std::vector<std::filesystem::path> CorpusFilesListed(bool notIges)
{
    const std::filesystem::path folder = BREVANTIX_CORPUS_DIR;
    std::vector<std::string> listedNotIges;
    std::ifstream rows(folder / "MANIFEST.tsv");
    for (std::string row; std::getline(rows, row);) {
        if (row.substr(row.rfind('\t') + 1).starts_with("NOT an IGES file"))
            listedNotIges.push_back(row.substr(0, row.find('\t')));
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto ext = entry.path().extension().string();
        const bool listed = std::find(listedNotIges.begin(), listedNotIges.end(),
                                      entry.path().filename().string()) != listedNotIges.end();
        if ((ext == ".igs" || ext == ".iges") && listed == notIges)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<std::filesystem::path> CorpusFiles()
{
    return CorpusFilesListed(false);
}

std::vector<std::filesystem::path> CorpusFilesThatAreNotIges()
{
    return CorpusFilesListed(true);
}

} // namespace engine::testing

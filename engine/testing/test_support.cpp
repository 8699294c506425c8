#include "engine/testing/test_support.h"

#include <algorithm>
#include <filesystem>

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

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(BREVANTIX_CORPUS_DIR, error)) {
        const auto ext = entry.path().extension().string();
        if (ext == ".igs" || ext == ".iges")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace engine::testing

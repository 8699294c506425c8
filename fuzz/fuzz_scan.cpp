// Scans arbitrary bytes as a file, with and without the line-end conversion, and checks what
// must hold for any input: the tally adds up, the input is never written, the copy is gone
// exactly when no fault was found.

#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevantix-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

void Write(const std::string& path, const char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "/input.igs";
    const auto* bytes = reinterpret_cast<const char*>(data);
    const bool convert = size > 0 && (data[0] & 1);
    Write(path, bytes, size);
    if (convert)
        engine::ConvertUnixToDos(path);
    const std::string before = Read(path);

    engine::AnalysisState state;
    const auto outcome = engine::ScanIgesFile(path, state);
    if (!outcome.Result) {
        // Nothing in a fresh folder makes the scan fail, but a file that is not IGES is passed
        // on as such: untouched, and no copy.
        if (outcome.Problem.Status != engine::ScanStatus::NotIges || Read(path) != before ||
            std::filesystem::exists(outcome.CopyPath))
            std::abort();
        return 0;
    }
    std::int32_t sum = 0;
    for (std::size_t slot = 1; slot < state.ErrorTally.size(); ++slot)
        sum += state.ErrorTally[slot].Found;
    if (sum != state.ErrorTotal())
        std::abort();
    if (Read(path) != before)
        std::abort();
    const bool copyExists = std::filesystem::exists(outcome.CopyPath);
    if (copyExists != (state.ErrorTotal() != 0))
        std::abort();
    if (outcome.Result->StoppedAtLine != 0 && state.ErrorTally[9].Found != 1)
        std::abort();
    std::filesystem::remove(outcome.CopyPath);
    return 0;
}

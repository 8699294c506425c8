#include "engine/line_ends.h"

#include "engine/file_io.h"

#include <cstring>
#include <memory>

namespace engine {

namespace {

// The line-end test looks at this many bytes at the head of the file.
constexpr std::size_t kProbeSize = 255;
constexpr std::size_t kChunk = 1 << 16;

// Fills `buffer` with up to `size` bytes; fewer only at the end of the file. -1 on failure.
std::ptrdiff_t ReadFull(fileio::InputFile& input, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    std::string error;
    while (got < size) {
        const std::ptrdiff_t n = input.Read(buffer + got, size - got, error);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

// Converts one piece; `afterCr` carries whether the previous piece ended with a CR.
void ConvertPiece(const char* data, std::size_t size, bool& afterCr, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' && !afterCr)
            out.push_back('\r');
        out.push_back(c);
        afterCr = c == '\r';
    }
}

// Position from 1 of the first `c` in the probe; 0 when there is none.
std::ptrdiff_t FirstPosition(const char* data, std::size_t size, char c)
{
    const void* at = std::memchr(data, c, size);
    return at ? static_cast<const char*>(at) - data + 1 : 0;
}

} // namespace

std::int16_t ConvertUnixToDos(const std::string& path)
{
    std::string error;
    fileio::InputFile input;
    if (!input.Open(path, error))
        return 0;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::ptrdiff_t probe = ReadFull(input, buffer.get(), kProbeSize);
    if (probe < 0)
        return 0;
    const auto probeSize = static_cast<std::size_t>(probe);
    const std::ptrdiff_t firstCr = FirstPosition(buffer.get(), probeSize, '\r');
    const std::ptrdiff_t firstLf = FirstPosition(buffer.get(), probeSize, '\n');
    if (firstLf - firstCr == 1)
        return 0;

    const std::string temporary = path + "~!";
    if (fileio::AnyFileExists(temporary) && !fileio::RemoveFile(temporary, error))
        return 0;
    fileio::OutputFile output;
    if (!output.Create(temporary, error))
        return 0;

    bool afterCr = false;
    std::string converted;
    converted.reserve(2 * kChunk);
    std::size_t size = probeSize;
    bool ok = true;
    for (;;) {
        ConvertPiece(buffer.get(), size, afterCr, converted);
        if (!output.Write(converted.data(), converted.size(), error)) {
            ok = false;
            break;
        }
        const std::ptrdiff_t n = ReadFull(input, buffer.get(), kChunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        size = static_cast<std::size_t>(n);
    }
    input.Close();
    if (!output.Close(error))
        ok = false;
    if (ok && fileio::RenameReplacing(temporary, path, error))
        return 1;
    fileio::RemoveFile(temporary, error);
    return 0;
}

} // namespace engine

#include "engine/line_ends.h"

#include "engine/temporary_files.h"

#include <cstring>
#include <memory>

namespace engine {

namespace {

// The line-end test looks at this many bytes at the head of the file.
constexpr std::size_t kProbeSize = 255;
constexpr std::size_t kChunk = 1 << 16;

// Fills `buffer` with up to `size` bytes; fewer only at the end of the file. -1 on failure.
std::ptrdiff_t ReadFull(DiskReader& input, char* buffer, std::size_t size, SystemError& error)
{
    std::size_t got = 0;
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

// Converts one piece; `afterCr` carries whether the previous piece ended with a CR. Answers
// whether a line end was added.
bool ConvertPiece(const char* data, std::size_t size, bool& afterCr, std::string& out)
{
    out.clear();
    bool changed = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' && !afterCr) {
            out.push_back('\r');
            changed = true;
        }
        out.push_back(c);
        afterCr = c == '\r';
    }
    return changed;
}

// Position from 1 of the first `c` in the probe; 0 when there is none.
std::ptrdiff_t FirstPosition(const char* data, std::size_t size, char c)
{
    const void* at = std::memchr(data, c, size);
    return at ? static_cast<const char*>(at) - data + 1 : 0;
}

ConversionResult Failed(ConversionStatus status, std::string path = {}, SystemError error = {})
{
    return {status, std::move(path), error};
}

} // namespace

ConversionResult ConvertLineEnds(const std::string& path, Disk& disk, InputLock* lock,
                                 std::chrono::milliseconds lockWait)
{
    SystemError error;
    // Only an ordinary file is opened: a pipe would block the program, a device or folder is
    // nothing to rewrite.
    const PathFacts facts = disk.Examine(path, true, error);
    switch (facts.Kind) {
    case PathKind::OrdinaryFile:
        break;
    case PathKind::Missing:
        return Failed(ConversionStatus::NoSuchFile);
    case PathKind::NotOrdinary:
        return Failed(ConversionStatus::NotOrdinaryFile);
    case PathKind::Unexaminable:
        return Failed(ConversionStatus::CannotExamineFile, {}, error);
    }
    InputLock ownLock;
    if (!lock) {
        lock = &ownLock;
        if (ownLock.Acquire(disk, path, LockMode::Exclusive, lockWait) == InputLock::Result::Busy)
            return Failed(ConversionStatus::InputLocked, path);
    }
    // A link stays a link: the file it names is rewritten in that file's own folder.
    std::string file = path;
    if (disk.Examine(path, false, error).IsLink) {
        file = disk.ResolveLinks(path, error);
        if (file.empty())
            return Failed(ConversionStatus::CannotFollowLink, path, error);
    }
    // What the file is before it is read, to tell whether it changes meanwhile.
    const PathFacts before = disk.Examine(file, false, error);
    if (before.Kind == PathKind::Unexaminable)
        return Failed(ConversionStatus::CannotExamine, file, error);
    if (before.Kind != PathKind::OrdinaryFile || before.IsLink)
        return Failed(ConversionStatus::TargetNotOrdinary, file);

    auto input = disk.OpenForReading(file, error);
    if (!input)
        return Failed(ConversionStatus::CannotOpen, file, error);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::ptrdiff_t probe = ReadFull(*input, buffer.get(), kProbeSize, error);
    if (probe < 0)
        return Failed(ConversionStatus::CannotRead, file, error);
    const auto probeSize = static_cast<std::size_t>(probe);
    const std::ptrdiff_t firstCr = FirstPosition(buffer.get(), probeSize, '\r');
    const std::ptrdiff_t firstLf = FirstPosition(buffer.get(), probeSize, '\n');
    if (firstLf - firstCr == 1)
        return {};

    TemporaryName temporary(file + "~!");
    const PathFacts stale = disk.Examine(temporary.Path(), false, error);
    if (stale.Kind == PathKind::Unexaminable)
        return Failed(ConversionStatus::CannotExamine, temporary.Path(), error);
    if (stale.Kind == PathKind::NotOrdinary && !stale.IsLink)
        return Failed(ConversionStatus::TemporaryInTheWay, temporary.Path());
    if (stale.Kind != PathKind::Missing && !disk.Remove(temporary.Path(), error))
        return Failed(ConversionStatus::CannotRemoveStale, temporary.Path(), error);
    auto output = disk.CreateNew(temporary.Path(), &facts, error, nullptr);
    if (!output)
        return Failed(ConversionStatus::CannotCreateTemporary, temporary.Path(), error);

    // From here on a failure removes the temporary file; the file itself is never written.
    const auto abandon = [&](ConversionStatus status, std::string name, SystemError cause) {
        output.reset();
        SystemError ignored;
        disk.Remove(temporary.Path(), ignored);
        temporary.Reset();
        return Failed(status, std::move(name), cause);
    };
    bool afterCr = false;
    bool changed = false;
    std::string converted;
    converted.reserve(2 * kChunk);
    std::size_t size = probeSize;
    for (;;) {
        changed = ConvertPiece(buffer.get(), size, afterCr, converted) || changed;
        if (!output->Write(converted.data(), converted.size(), error))
            return abandon(ConversionStatus::CannotWrite, temporary.Path(), error);
        const std::ptrdiff_t n = ReadFull(*input, buffer.get(), kChunk, error);
        if (n < 0)
            return abandon(ConversionStatus::CannotRead, file, error);
        if (n == 0)
            break;
        size = static_cast<std::size_t>(n);
    }
    input.reset();
    if (!changed) {
        // No lone LF anywhere (a file with CR line ends, an empty file): nothing to rewrite.
        abandon(ConversionStatus::NothingToConvert, {}, {});
        return {};
    }
    if (!output->Sync(error))
        return abandon(ConversionStatus::CannotWrite, temporary.Path(), error);
    if (!output->Close(error))
        return abandon(ConversionStatus::CannotWrite, temporary.Path(), error);
    output.reset();
    // The converted file takes the name with the lock. A file written meanwhile (or replaced
    // under its name) is not replaced: its new content would be lost.
    lock->Extend(temporary.Path(), true);
    if (!FileUnchanged(disk, file, before, error)) {
        if (error)
            return abandon(ConversionStatus::CannotExamine, file, error);
        return abandon(ConversionStatus::InputChanged, path, {});
    }
    if (!disk.Rename(temporary.Path(), file, true, error))
        return abandon(ConversionStatus::CannotReplace, file, error);
    temporary.Reset();
    return {ConversionStatus::Converted, {}, {}};
}

std::int16_t ConvertUnixToDos(const std::string& path)
{
    return ConvertLineEnds(path).Status == ConversionStatus::Converted ? 1 : 0;
}

} // namespace engine

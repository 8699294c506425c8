#include "engine/io/line_ends.h"

#include "engine/io/temporary_files.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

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

namespace {

// The file a conversion rewrites, and what it was before it was read.
struct ConversionInput
{
    std::string File; // the path, or the file its link names
    PathFacts Facts;  // the path's, links followed: the converted file takes its permission bits
    PathFacts Before; // the file's, to tell whether it changes meanwhile
};

// Finds the file to convert and locks it (unless `lock` is held already; it then points to the
// lock that holds). Nothing when the conversion can go on, else why not.
std::optional<ConversionResult> FindFileToConvert(const std::string& path, Disk& disk,
                                                  InputLock*& lock, InputLock& ownLock,
                                                  std::chrono::milliseconds lockWait,
                                                  ConversionInput& input)
{
    SystemError error;
    // Only an ordinary file is opened: a pipe would block the program, a device or folder is
    // nothing to rewrite.
    input.Facts = disk.Examine(path, true, error);
    switch (input.Facts.Kind) {
    case PathKind::OrdinaryFile:
        break;
    case PathKind::Missing:
        return Failed(ConversionStatus::NoSuchFile);
    case PathKind::NotOrdinary:
        return Failed(ConversionStatus::NotOrdinaryFile);
    case PathKind::Unexaminable:
        return Failed(ConversionStatus::CannotExamineFile, {}, error);
    }
    if (!lock) {
        lock = &ownLock;
        if (ownLock.Acquire(disk, path, LockMode::Exclusive, lockWait) == InputLock::Result::Busy)
            return Failed(ConversionStatus::InputLocked, path);
    }
    // A link stays a link: the file it names is rewritten in that file's own folder.
    input.File = path;
    if (disk.Examine(path, false, error).IsLink) {
        input.File = disk.ResolveLinks(path, error);
        if (input.File.empty())
            return Failed(ConversionStatus::CannotFollowLink, path, error);
    }
    input.Before = disk.Examine(input.File, false, error);
    if (input.Before.Kind == PathKind::Unexaminable)
        return Failed(ConversionStatus::CannotExamine, input.File, error);
    if (input.Before.Kind != PathKind::OrdinaryFile || input.Before.IsLink)
        return Failed(ConversionStatus::TargetNotOrdinary, input.File);
    return std::nullopt;
}

// Creates the temporary file `temporary` beside the file, a stale one of an earlier run
// (an ordinary file or a link) removed first.
std::unique_ptr<DiskWriter> CreateConversionTemporary(Disk& disk, const TemporaryName& temporary,
                                                      const PathFacts& like,
                                                      std::optional<ConversionResult>& failure)
{
    SystemError error;
    const PathFacts stale = disk.Examine(temporary.Path(), false, error);
    if (stale.Kind == PathKind::Unexaminable) {
        failure = Failed(ConversionStatus::CannotExamine, temporary.Path(), error);
    } else if (stale.Kind == PathKind::NotOrdinary && !stale.IsLink) {
        failure = Failed(ConversionStatus::TemporaryInTheWay, temporary.Path());
    } else if (stale.Kind != PathKind::Missing && !disk.Remove(temporary.Path(), error)) {
        failure = Failed(ConversionStatus::CannotRemoveStale, temporary.Path(), error);
    } else if (auto output = disk.CreateNew(temporary.Path(), &like, error, nullptr)) {
        return output;
    } else {
        failure = Failed(ConversionStatus::CannotCreateTemporary, temporary.Path(), error);
    }
    return nullptr;
}

// Writes the file converted into a temporary file beside it, from the `probeSize` bytes read
// into `buffer` on, closes `input` and gives the converted file the file's name. Nothing is
// written to the file itself.
ConversionResult RewriteConverted(Disk& disk, std::unique_ptr<DiskReader> input, char* buffer,
                                  std::size_t probeSize, const ConversionInput& in, InputLock& lock,
                                  const std::string& path)
{
    TemporaryName temporary(in.File + "~!");
    std::optional<ConversionResult> failure;
    auto output = CreateConversionTemporary(disk, temporary, in.Facts, failure);
    if (!output)
        return *failure;

    // From here on a failure removes the temporary file.
    const auto abandon = [&](ConversionStatus status, std::string name, SystemError cause) {
        output.reset();
        SystemError ignored;
        disk.Remove(temporary.Path(), ignored);
        temporary.Reset();
        return Failed(status, std::move(name), cause);
    };
    SystemError error;
    bool afterCr = false;
    bool changed = false;
    std::string converted;
    converted.reserve(2 * kChunk);
    for (std::size_t size = probeSize;;) {
        changed = ConvertPiece(buffer, size, afterCr, converted) || changed;
        if (!output->Write(converted.data(), converted.size(), error))
            return abandon(ConversionStatus::CannotWrite, temporary.Path(), error);
        const std::ptrdiff_t n = ReadFull(*input, buffer, kChunk, error);
        if (n < 0)
            return abandon(ConversionStatus::CannotRead, in.File, error);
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
    if (!output->Sync(error) || !output->Close(error))
        return abandon(ConversionStatus::CannotWrite, temporary.Path(), error);
    output.reset();
    // The converted file takes the name with the lock. A file written meanwhile (or replaced
    // under its name) is not replaced: its new content would be lost.
    lock.Extend(temporary.Path(), true);
    if (!FileUnchanged(disk, in.File, in.Before, error)) {
        if (error)
            return abandon(ConversionStatus::CannotExamine, in.File, error);
        return abandon(ConversionStatus::InputChanged, path, {});
    }
    if (!disk.Rename(temporary.Path(), in.File, true, error))
        return abandon(ConversionStatus::CannotReplace, in.File, error);
    temporary.Reset();
    return {ConversionStatus::Converted, {}, {}};
}

} // namespace

ConversionResult ConvertLineEnds(const std::string& path, Disk& disk, InputLock* lock,
                                 std::chrono::milliseconds lockWait)
{
    InputLock ownLock;
    ConversionInput in;
    if (auto failure = FindFileToConvert(path, disk, lock, ownLock, lockWait, in))
        return *failure;
    SystemError error;
    auto input = disk.OpenForReading(in.File, error);
    if (!input)
        return Failed(ConversionStatus::CannotOpen, in.File, error);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::ptrdiff_t probe = ReadFull(*input, buffer.get(), kProbeSize, error);
    if (probe < 0)
        return Failed(ConversionStatus::CannotRead, in.File, error);
    const auto probeSize = static_cast<std::size_t>(probe);
    const std::ptrdiff_t firstCr = FirstPosition(buffer.get(), probeSize, '\r');
    const std::ptrdiff_t firstLf = FirstPosition(buffer.get(), probeSize, '\n');
    if (firstLf - firstCr == 1)
        return {};
    return RewriteConverted(disk, std::move(input), buffer.get(), probeSize, in, *lock, path);
}

std::int16_t ConvertUnixToDos(const std::string& path)
{
    return ConvertLineEnds(path).Status == ConversionStatus::Converted ? 1 : 0;
}

} // namespace engine

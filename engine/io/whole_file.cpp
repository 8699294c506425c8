#include "engine/io/whole_file.h"

namespace engine {

WholeFileResult WriteWholeFile(Disk& disk, const std::string& path, std::string_view bytes)
{
    SystemError error;
    const PathFacts facts = disk.Examine(path, false, error);
    if (facts.Kind == PathKind::Unexaminable)
        return {WholeFileStatus::CannotExamine, path, {}, error};
    if (facts.IsLink || facts.Kind == PathKind::NotOrdinary)
        return {WholeFileStatus::NotOrdinaryFile, path, {}, {}};
    const bool replacing = facts.Kind == PathKind::OrdinaryFile;

    error = {};
    TemporaryName temporary;
    auto writer = CreateTemporaryBeside(disk, path, temporary, error, replacing ? &facts : nullptr);
    if (!writer)
        return {WholeFileStatus::CannotCreate, path, {}, error};

    // From here on a failure removes the temporary file; the file of that name is never touched.
    const auto abandon = [&](WholeFileStatus status, const std::string& target, SystemError cause) {
        writer.reset();
        WholeFileResult result{status, temporary.Path(), target, cause};
        SystemError ignored;
        disk.Remove(temporary.Path(), ignored);
        temporary.Reset();
        return result;
    };
    if (!writer->Write(bytes.data(), bytes.size(), error) || !writer->Sync(error))
        return abandon(WholeFileStatus::CannotWrite, {}, error);
    if (!writer->Close(error))
        return abandon(WholeFileStatus::CannotWrite, {}, error);
    writer.reset();
    if (!disk.Rename(temporary.Path(), path, true, error))
        return abandon(WholeFileStatus::CannotRename, path, error);
    temporary.Reset();
    return {};
}

} // namespace engine

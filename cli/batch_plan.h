#pragma once

// Before a batch runs: which arguments name the same file, and which would write the same
// mended copy or backup as an earlier one. Two scans that share a name would overwrite each
// other's work, and in parallel one could swap the other's copy in.

#include "engine/io/disk.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace cli {

enum class PlannedAction
{
    Check,   // check the file
    SameAs,  // the same file as an earlier argument: checked once, there
    Refused, // would write a name that an earlier argument's check writes or reads
};

struct PlannedFile
{
    PlannedAction Action = PlannedAction::Check;
    std::size_t Earlier = 0; // for SameAs and Refused: the index of the earlier argument
    std::string EarlierPath; // for SameAs and Refused: the earlier argument as given
    std::string SharedName;  // for Refused: the name both would touch, as this argument forms it
};

struct BatchWrites
{
    bool Copy = true;     // a mended copy is written beside each file
    bool Replace = false; // the copy may take the file's name, the file the backup name
};

// Plans the files of a run one at a time, in the order they are checked: what `PlanBatch` gives
// for each, without the whole list at hand. It keeps, for each file it let through, the file's
// identity and the names its check touches (with the name as given, for the messages).
class BatchPlanner
{
  public:
    BatchPlanner(const BatchWrites& writes, engine::Disk& disk) : m_writes(writes), m_disk(disk) {}

    // The plan of the file `path` (as given), the run's file number `index`; files are planned
    // in the order of their numbers.
    PlannedFile Plan(const std::string& path, std::size_t index);

  private:
    using NameKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;
    struct Owner
    {
        std::size_t Index = 0;
        std::string Path;
    };

    BatchWrites m_writes;
    engine::Disk& m_disk;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Owner> m_fileOwners;
    std::map<NameKey, Owner> m_nameOwners;
};

// One entry per argument, in argument order. The first argument of a group always gets
// `Check`. Files are told apart by their identity (device and inode), names by the identity of
// their folder and their file name, so "a.igs" and "./a.igs" are one file and "a_Modi.igs"
// one name whichever way they are written; a link's names are those of the file it names.
// Paths that name no ordinary file are checked (the check then reports them).
std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& files, const BatchWrites& writes,
                                   engine::Disk& disk);

} // namespace cli

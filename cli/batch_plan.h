#pragma once

// Before a batch runs: which arguments name the same file, and which would write the same
// mended copy or backup as an earlier one. Two scans that share a name would overwrite each
// other's work, and in parallel one could swap the other's copy in.

#include "engine/io/disk.h"

#include <cstddef>
#include <string>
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
    std::string SharedName;  // for Refused: the name both would touch, as this argument forms it
};

struct BatchWrites
{
    bool Copy = true;     // a mended copy is written beside each file
    bool Replace = false; // the copy may take the file's name, the file the backup name
};

// One entry per argument, in argument order. The first argument of a group always gets
// `Check`. Files are told apart by their identity (device and inode), names by the identity of
// their folder and their file name, so "a.igs" and "./a.igs" are one file and "a_Modi.igs"
// one name whichever way they are written; a link's names are those of the file it names.
// Paths that name no ordinary file are checked (the check then reports them).
std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& files, const BatchWrites& writes,
                                   engine::Disk& disk);

} // namespace cli

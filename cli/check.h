#pragma once

// brevantix-check: analyses IGES files as File > Open does and prints the analysis tree, or one
// JSON object per file, for scripts, batches and CI pipelines.

#include "engine/io/disk.h"
#include "engine/io/input_lock.h"
#include "ui_text/language.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

class FolderLister;

// The program's exit statuses. With several files the highest applies.
enum class ExitStatus
{
    Clean = 0,       // every file was analysed and has no fault
    Faults = 1,      // at least one file has faults
    NotAnalysed = 2, // a file could not be analysed: missing, not an ordinary file, unreadable,
                     // locked by another process, changed while it was checked, the scan
                     // stopped early or passed a failure on
    Usage = 64,      // the command line is wrong (one line on stderr and a hint to --help)
};

// What a run takes from its surroundings, so that tests can set it.
struct CheckEnvironment
{
    ui_text::Language Language = ui_text::Language::Neutral; // of the node texts and labels
    bool StderrIsTerminal = false;                           // progress is shown only on a terminal
    unsigned Cores = 1;                                      // the default of --jobs
    // The file operations; the system's disk when empty.
    engine::Disk* FileSystem = nullptr;
    // How long a check waits for another process to let go of its file, and what it calls
    // (with the file's path) when it begins to wait.
    std::chrono::milliseconds LockWait = engine::kLockWait;
    std::function<void(const std::string&)> LockWaiting;
    // Standard input, for --files-from -; none when null.
    std::istream* Input = nullptr;
    // The folder listings of --recursive; the system's folders when null.
    FolderLister* Folders = nullptr;
};

// The user's language, whether stderr is a terminal and the number of cores.
CheckEnvironment CurrentEnvironment();

// Runs the checker over `args` (the command line without the program's name): the analysis
// tree or JSON Lines on `out`, messages, progress and usage errors on `err`. Returns the exit
// status (an `ExitStatus` value). Does not throw; the stored options of the desktop program
// are not read.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const CheckEnvironment& environment);

} // namespace cli

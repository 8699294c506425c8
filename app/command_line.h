#pragma once

// The command line of the desktop program: one IGES file path, with or without double quotes,
// nothing after it. Plain text functions; the file system is reached only through the existence
// test handed in, so the grammar is tested without files.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace app {

// How a platform writes paths: the character that separates folders, and whether a path may
// start with a drive part ("C:"). The functions below take the rules as a value, so the Windows
// rules are tested on every platform.
struct PathRules
{
    char Separator = '/';
    bool DriveLetters = false;
};

inline constexpr PathRules kPosixPathRules{'/', false};
inline constexpr PathRules kWindowsPathRules{'\\', true};
#ifdef _WIN32
inline constexpr PathRules kNativePathRules = kWindowsPathRules;
#else
inline constexpr PathRules kNativePathRules = kPosixPathRules;
#endif

// Result codes of ParseCommandLine.
enum CommandLineCode : std::int16_t
{
    kNoFile = 0,       // empty command text, or no leading run of words names an existing file
    kFileAlone = 1,    // a file, and no non-empty word after it
    kFileAndWords = 2, // a file followed by at least one non-empty word
};

// Answers whether a name exists; see FileExists.
using ExistenceTest = std::function<bool(const std::string& name)>;

// Finds the file that the command text names. `filePath` and `argumentText` are emptied first.
// Every double quote is removed, the rest split at each single space into words (two spaces give
// an empty word), and a candidate grown from the left word by word, spaces included, until
// `exists` says yes: that candidate is the file path, and the non-empty words after it, joined
// by single spaces, the argument text. Words after the file are never tested. Returns 0, 1 or 2
// (CommandLineCode).
std::int16_t ParseCommandLine(std::string_view commandText, std::string& filePath,
                              std::string& argumentText, const ExistenceTest& exists);

// Whether the system knows the name. Answers no only when the system reports the name as not
// found (ENOENT on POSIX; a missing file, not a missing folder, on Windows); yes when it exists
// and on every other failure of the inquiry (no access, a name too long, ...).
bool FileExists(const std::string& name);

// Part 0 of a path is its drive part, part 1 its folder part; any other number gives "".
// The drive part is the first two characters when the second is ":" (and the rules know drive
// letters). The folder part is found by walking the rest backwards: a "." cuts the rest before
// it, a separator with at least one character after it ends the walk and the folder part is the
// rest up to and including it; no such separator gives "". So "/data/parts/bracket.igs" has the
// folder part "/data/parts/", "bracket.igs" none, and "/data/.igs" the folder part "/".
std::string PathPart(std::string_view path, std::int16_t part,
                     const PathRules& rules = kNativePathRules);

// Whether a path starts at a root: a separator, or (with drive letters) a drive part followed by
// a separator. Any other path is relative to the current drive and folder.
bool IsRootedPath(std::string_view path, const PathRules& rules = kNativePathRules);

// The command text of a program started with `arguments` (the program's own name left out):
// the arguments joined with single spaces, as the platform would have passed them in one text.
std::string CommandTextOfArguments(int argc, const char* const* argv);

} // namespace app

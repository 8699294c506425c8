#pragma once

// The few file operations the analysis needs, over the platform's own calls. Failures come back
// as `false` with a short English text (never a locale-dependent system message), so that a
// caller can say what failed and where. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::fileio {

enum class PathKind
{
    OrdinaryFile,
    Missing,      // no such file; on Windows also a file marked hidden or system
    NotOrdinary,  // a folder, a device, a pipe
    Unexaminable, // the system could not tell (no access to a folder on the way, say)
};

// What the path names. `error` is filled for Unexaminable.
PathKind ExaminePath(const std::string& path, std::string& error);

// What the system tells of a path, for the checks that must not be fooled by links.
struct PathFacts
{
    PathKind Kind = PathKind::Missing;
    bool IsLink = false;          // the name itself is a symbolic link (only when not following)
    std::uint64_t Device = 0;     // with `Inode`, the file's identity: two names of one file
    std::uint64_t Inode = 0;      // have the same pair (0, 0 when unknown)
    std::uint32_t Permissions = 0; // the permission bits (POSIX); 0 elsewhere
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
};

// The facts of `path`; with `followLinks` off, of a link itself. `error` is filled for
// Unexaminable. Kinds as ExaminePath gives them (on Windows a hidden or system file is Missing).
PathFacts ExaminePathFacts(const std::string& path, bool followLinks, std::string& error);

// The path with every symbolic link resolved (the file a link finally names); the path itself
// where the system has no links. Empty on failure, with `error`.
std::string ResolveLinks(const std::string& path, std::string& error);

// Whether anything of that name exists (a file, a folder, hidden or not).
bool AnyFileExists(const std::string& path);

// A file opened for reading bytes. Closed by the destructor.
class InputFile
{
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool Open(const std::string& path, std::string& error);
    // Reads up to `size` bytes; 0 at the end; -1 on failure (with `error`).
    std::ptrdiff_t Read(char* buffer, std::size_t size, std::string& error);
    // Moves the place of the next Read to byte `offset` from the file's start.
    bool Seek(std::uint64_t offset, std::string& error);
    // The file's size in bytes when known, else 0 (for progress only).
    std::uint64_t Size() const;
    void Close();

  private:
    std::intptr_t m_handle = -1;
};

// A file created (or emptied) for writing bytes. Closed by the destructor, which ignores
// failures: call Close to learn of them.
class OutputFile
{
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool Create(const std::string& path, std::string& error);
    // Creates a new file and fails when anything of that name exists, a link included (nothing
    // is ever written through a link). With `like`, the new file takes its permission bits and,
    // where the system allows, its owner and group. `nameTaken` is set when it failed because
    // the name exists.
    bool CreateNew(const std::string& path, const PathFacts* like, std::string& error,
                   bool* nameTaken = nullptr);
    bool Write(const char* data, std::size_t size, std::string& error);
    // Asks the system to put the written bytes on the disk.
    bool Sync(std::string& error);
    bool Close(std::string& error);
    bool IsOpen() const { return m_handle != -1; }

  private:
    std::intptr_t m_handle = -1;
};

bool RemoveFile(const std::string& path, std::string& error);

// Renames `from` to `to`; fails when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to, std::string& error);

// Renames `from` to `to` in one step, replacing `to` when it exists.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& error);

} // namespace engine::fileio

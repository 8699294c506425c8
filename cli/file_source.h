#pragma once

// The names a run checks, one at a time: the arguments as given, the files found by walking the
// folders among them (with --recursive), and the names read from a list (--files-from). Names
// are made as they are asked for: a walk holds the sorted listing of each folder on its way
// down, never the whole list of files.

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// What a folder's entry is, as the walk needs to know it.
enum class FolderEntryKind
{
    Folder,       // a folder (not a link): walked
    File,         // an ordinary file, or a link to one: taken when its extension fits
    LinkToFolder, // never followed, so that a walk can't loop or leave the tree
    Other,        // a device, a pipe, a socket, a broken link: left alone
};

struct FolderEntry
{
    std::string Name; // the name in its folder, bytes as the system gives them
    FolderEntryKind Kind = FolderEntryKind::Other;
};

// The folder operations of a walk, behind an interface so that tests can make them fail.
class FolderLister
{
  public:
    virtual ~FolderLister() = default;
    // Whether `path` names a folder, links followed.
    virtual bool IsFolder(const std::string& path) = 0;
    // The entries of the folder `path` ("." and ".." left out), in any order. On failure false,
    // with the system's answer in words in `failure` ("permission denied").
    virtual bool List(const std::string& path, std::vector<FolderEntry>& entries,
                      std::string& failure) = 0;
};

// The system's folders. One object serves the whole run.
FolderLister& SystemFolderLister();

// One name to check, or a folder or list that could not be read.
struct FoundName
{
    std::string Path;
    // Empty for a name to check; else what could not be read, and why, for the message:
    // "parts/locked: cannot read the folder: permission denied".
    std::string Failure;
};

struct NameSourceSettings
{
    std::vector<std::string> Arguments; // the FILE arguments, in order
    bool Recursive = false;             // folders among the names are walked
    // The extensions a walk takes, without the dot, compared without regard to case.
    std::vector<std::string> Extensions{"igs", "iges"};
    // The list of names read after the arguments (--files-from), or null; `ListName` names it in
    // messages. Names are separated by `Separator` ('\n' or '\0'); empty names are skipped.
    std::istream* List = nullptr;
    std::string ListName;
    char Separator = '\n';
};

// Gives the arguments, then the names of the list, in order. With `Recursive`, a name that is
// a folder (links followed for the names given) is replaced by the files below it whose
// extension is one of `Extensions`, each folder's entries in the order of their names' bytes,
// a subfolder's files where its name falls; links to folders inside the walk are not followed.
// Any other name is given as it stands, whatever its extension (the check then reports a
// missing file). A folder that can't be read is given as a failure, and the walk goes on.
class NameSource
{
  public:
    NameSource(NameSourceSettings settings, FolderLister& lister);
    ~NameSource();
    NameSource(const NameSource&) = delete;
    NameSource& operator=(const NameSource&) = delete;

    // The next name; false when there is none left.
    bool Next(FoundName& found);

  private:
    struct Frame;
    bool NextOfWalk(FoundName& found);
    bool NextGiven(std::string& name);
    void Enter(const std::string& folder, FoundName& found, bool& failed);
    bool Wanted(const std::string& name) const;

    NameSourceSettings m_settings;
    FolderLister& m_lister;
    std::size_t m_nextArgument = 0;
    bool m_listDone = false;
    std::vector<Frame> m_walk; // the folders being walked, outermost first
};

// Whether `name` ends with "." and one of `extensions`, without regard to ASCII case.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

} // namespace cli

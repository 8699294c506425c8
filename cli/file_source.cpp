/*
 * Turns the given names (arguments first, then names read from an optional list stream) into a
 * sequence of paths to check, one per call to NameSource::Next. When Recursive is set, a given
 * name that is a folder is walked depth-first through a stack of Frame values. Each folder's
 * entries come from the FolderLister and are sorted bytewise. Only regular files and links to
 * files whose name has a wanted extension come out of a walk. Unreadable folders and an unreadable
 * list come out as a FoundName carrying Failure text instead of ending the sequence, and
 * SystemFolderLister supplies the std::filesystem lister.
 */
#include "cli/file_source.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace cli {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Joins a folder and an entry name when a walk builds a path.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

char LowerAscii(char c)
{
    // Only A to Z are changed, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The system's answer in words, without the C library's capital ("permission denied").
std::string FailureText(const std::error_code& error)
{
    std::string text = error.message();
    // An empty message is left as it is.
    if (!text.empty())
        text[0] = LowerAscii(text[0]);
    return text;
}

// A path's name as bytes: on POSIX as the system gives them, on Windows as UTF-8.
std::string NameOf(const fs::path& path)
{
#ifdef _WIN32
    // The UTF-8 bytes are copied as they are; PathOf does the reverse.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.native();
#endif
}

fs::path PathOf(const std::string& name)
{
#ifdef _WIN32
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

class SystemLister final : public FolderLister
{
  public:
    bool IsFolder(const std::string& path) override
    {
        std::error_code error;
        // The error_code form makes an unreadable path count as not a folder; is_directory follows
        // links.
        return fs::is_directory(PathOf(path), error);
    }

    bool List(const std::string& path, std::vector<FolderEntry>& entries,
              std::string& failure) override
    {
        std::error_code error;
        fs::directory_iterator it(PathOf(path), error);
        // The loop stops at the first error, but entries read before it stay in entries even
        // though false is returned.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            FolderEntry entry;
            entry.Name = NameOf(it->path().filename());
            std::error_code statusError;
            // symlink_status looks at the entry itself, so a link is classified by its target
            // below and never taken for a plain folder. A broken link's target is neither folder
            // nor file, so it becomes Other.
            const fs::file_status own = it->symlink_status(statusError);
            if (fs::is_directory(own)) {
                entry.Kind = FolderEntryKind::Folder;
            } else if (fs::is_symlink(own)) {
                const fs::file_status target = it->status(statusError);
                entry.Kind = fs::is_directory(target)      ? FolderEntryKind::LinkToFolder
                             : fs::is_regular_file(target) ? FolderEntryKind::File
                                                           : FolderEntryKind::Other;
            } else if (fs::is_regular_file(own)) {
                entry.Kind = FolderEntryKind::File;
            }
            entries.push_back(std::move(entry));
        }
        if (error) {
            failure = FailureText(error);
            return false;
        }
        return true;
    }
};

} // namespace

FolderLister& SystemFolderLister()
{
    // One instance serves every caller for the life of the program.
    static SystemLister lister;
    return lister;
}

bool HasExtension(const std::string& name, const std::vector<std::string>& extensions)
{
    for (const std::string& extension : extensions) {
        // At least one byte must come before the dot. With "igs", "part.IGS" has its dot at 8 - 3
        // - 1 = 4 and matches case-insensitively, while ".igs" is rejected.
        if (name.size() <= extension.size() + 1)
            continue;
        const std::size_t dot = name.size() - extension.size() - 1;
        if (name[dot] != '.')
            continue;
        if (std::equal(extension.begin(), extension.end(),
                       name.begin() + static_cast<long>(dot) + 1,
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }))
            return true;
    }
    return false;
}

// A folder on the way down: its entries sorted, and the next one to look at.
struct NameSource::Frame
{
    std::string Folder;
    std::vector<FolderEntry> Entries;
    // Index of the next entry to handle, so a walk can stop after any entry and resume there.
    std::size_t Next = 0;
};

NameSource::NameSource(NameSourceSettings settings, FolderLister& lister)
    : m_settings(std::move(settings)), m_lister(lister)
{
    for (std::string& extension : m_settings.Extensions) {
        // Leading dots are stripped because HasExtension supplies its own, so ".igs" and "igs"
        // both work.
        if (!extension.empty() && extension.front() == '.')
            extension.erase(0, 1);
    }
}

NameSource::~NameSource() = default;

bool NameSource::Wanted(const std::string& name) const
{
    return HasExtension(name, m_settings.Extensions);
}

bool NameSource::NextGiven(std::string& name)
{
    if (m_nextArgument < m_settings.Arguments.size()) {
        name = m_settings.Arguments[m_nextArgument++];
        return true;
    }
    // Empty names, for example from two separators in a row or a trailing one, are skipped. Once
    // the stream ends, m_listDone keeps it from being read again.
    while (m_settings.List && !m_listDone) {
        if (!std::getline(*m_settings.List, name, m_settings.Separator)) {
            m_listDone = true;
            return false;
        }
        if (!name.empty())
            return true;
    }
    return false;
}

void NameSource::Enter(const std::string& folder, FoundName& found, bool& failed)
{
    Frame frame;
    frame.Folder = folder;
    std::string failure;
    // On failure no frame is pushed, and the failure is handed back through found.
    if (!m_lister.List(folder, frame.Entries, failure)) {
        found.Path = folder;
        found.Failure = folder + ": cannot read the folder: " + failure;
        failed = true;
        return;
    }
    // Bytes, not the user's collation: the same tree gives the same order on every machine.
    std::sort(frame.Entries.begin(), frame.Entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
    // The new frame is on top, so its entries come out before the rest of its parent's:
    // depth-first.
    m_walk.push_back(std::move(frame));
}

bool NameSource::NextOfWalk(FoundName& found)
{
    while (!m_walk.empty()) {
        Frame& frame = m_walk.back();
        if (frame.Next == frame.Entries.size()) {
            // A finished folder is dropped, and its parent resumes at its own Next.
            m_walk.pop_back();
            continue;
        }
        // Next is advanced before the entry is handled, so returning from the middle of the loop
        // resumes at the following entry.
        const FolderEntry& entry = frame.Entries[frame.Next++];
        std::string path = frame.Folder;
        // For example, "models" and "a.igs" give "models/a.igs" on POSIX, while "models/" gets no
        // second separator.
        if (path.back() != '/' && path.back() != kSeparator)
            path += kSeparator;
        path += entry.Name;
        if (entry.Kind == FolderEntryKind::Folder) {
            bool failed = false;
            Enter(path, found, failed);
            // A subfolder that cannot be listed is returned as this call's result; the next call
            // goes on with the remaining entries.
            if (failed)
                return true;
        } else if (entry.Kind == FolderEntryKind::File && Wanted(entry.Name)) {
            found.Path = std::move(path);
            found.Failure.clear();
            return true;
        }
    }
    return false;
}

bool NameSource::Next(FoundName& found)
{
    for (;;) {
        // A folder's walk is drained first, so its contents come out before the next given name.
        if (NextOfWalk(found))
            return true;
        std::string name;
        if (!NextGiven(name)) {
            if (m_settings.List && m_settings.List->bad()) {
                // A bad list is reported once: List is cleared, so the next call ends the
                // sequence.
                m_settings.List = nullptr;
                found.Path = m_settings.ListName;
                found.Failure = m_settings.ListName + ": cannot read the list of files";
                return true;
            }
            return false;
        }
        // Names that are not folders, or every name when not recursive, pass through without the
        // extension filter.
        if (m_settings.Recursive && !name.empty() && m_lister.IsFolder(name)) {
            bool failed = false;
            Enter(name, found, failed);
            if (failed)
                return true;
            continue;
        }
        found.Path = std::move(name);
        found.Failure.clear();
        return true;
    }
}

} // namespace cli

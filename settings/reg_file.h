#pragma once

// A registry file in the REGEDIT4 text format, as the file store keeps it: key headers such as
// [HKEY_CURRENT_USER\SOFTWARE\Brevantix V1.00\Settings] followed by their values
//   "name"="text"         REG_SZ (\\ and \" are the only escapes)
//   "name"=dword:00000007 REG_DWORD
//   "name"=hex:01,ab,00   REG_BINARY; hex(2): REG_EXPAND_SZ, hex(N): any other type; long lists
//                         go on over lines that end with a backslash
//   @=...                 the key's default value
// Every line is kept as it was read: comments, blank lines, lines of other formats and lines
// that can't be understood come out of Serialize byte for byte, and only the values changed
// through SetValue are written anew. Parsing never fails; whatever is not understood is simply
// kept. Not thread-safe; knows nothing of files (file_store.h reads and writes them).

#include "settings/registry_backend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// A key path split at its backslashes, empty parts dropped.
using KeyPath = std::vector<std::string>;

// Splits a key path. A path that starts with a backslash, or that holds a CR, an LF or a NUL
// (which the file can't hold), is refused with kBadPathname.
Status SplitKeyPath(std::string_view path, KeyPath& parts);

// Whether two names are the same key or value name: equal but for ASCII case.
bool SameName(std::string_view a, std::string_view b);

struct StoredValue
{
    ValueType type = kRegNone;
    std::vector<std::uint8_t> data;

    bool operator==(const StoredValue&) const = default;
};

class RegFile
{
  public:
    // An empty registry; Serialize gives "REGEDIT4" and a blank line before the first key.
    RegFile();

    static RegFile Parse(std::string_view text);
    std::string Serialize() const;

    // Whether the key exists: a header names it or a key below it. Root keys always exist.
    bool HasKey(RootKey root, const KeyPath& path) const;
    // The value, or nothing when it is missing. When a hand-written file names the same value
    // twice, the later one holds, as an import of the file would have it.
    std::optional<StoredValue> FindValue(RootKey root, const KeyPath& path,
                                         std::string_view name) const;

    // Adds a header for the key when HasKey is false.
    void AddKey(RootKey root, const KeyPath& path);
    // Replaces the value in place, or adds it to the key (adding the key when it is missing).
    // The value is then written once: where the key holds it more than once (the key given
    // twice, or a line that names it but whose data is not understood), the last place takes
    // the new value and the others go. Returns kInvalidParameter, changing nothing, for a name
    // that holds a CR, an LF or a NUL.
    Status SetValue(RootKey root, const KeyPath& path, std::string_view name,
                    const StoredValue& value);

    // The number of values understood, and of lines kept only as text because they were not
    // understood (comments, blank lines and the format line not counted). For tests and
    // diagnostics.
    std::size_t UnderstoodValueCount() const;
    std::size_t UnknownLineCount() const;

  private:
    struct Line
    {
        std::string text; // without its line end
        std::string end;  // "\n", "\r\n", or "" for a last line without one
    };
    enum class EntryKind
    {
        Text,   // kept as it is: comments, blank lines, anything not understood
        Header, // a key of one of the known roots
        Other,  // a header that is not ours: its values are kept as text too
        Value,
    };
    struct Entry
    {
        EntryKind kind = EntryKind::Text;
        std::vector<Line> lines;
        bool rewritten = false; // lines must be produced from the fields below
        RootKey root = 0;
        KeyPath path;      // Header
        std::string name;  // Value
        StoredValue value; // Value
    };

    bool InKey(std::size_t header, RootKey root, const KeyPath& path) const;
    void AppendHeader(RootKey root, const KeyPath& path);
    std::vector<Line> FormatEntry(const Entry& entry) const;

    std::vector<Entry> m_entries;
    std::string m_lineEnd = "\n";
};

} // namespace settings

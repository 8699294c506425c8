/*
 * Reads and writes the REGEDIT4 text of the file store while keeping every line it does not
 * change. Parse cuts the text into lines, then into entries: each key header, each value with its
 * continuation lines, and each other line on its own; value lines are read only under a header of
 * a known root. Lookups and SetValue walk the entries in order, each header deciding whether the
 * values after it belong to the asked key, and SetValue marks the entries it makes or changes as
 * rewritten. Serialize gives untouched entries their original lines and formats rewritten ones
 * with FormatEntry.
 */
#include "settings/reg_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

namespace settings {
namespace {

// Written as the first line of a new file, and never counted as an unknown line.
constexpr std::string_view kFormatLine = "REGEDIT4";
// The UTF-8 byte order mark: it is skipped only on the first line, when reading and counting, and
// stays in that line's text so Serialize writes it back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Hex lists are cut into lines of about this many columns, each but the last ending in ",\".
constexpr std::size_t kHexLineWidth = 76;

struct RootName
{
    RootKey root;
    std::string_view name;
};
// The roots whose keys the file understands; a header under any other root is kept as text with
// its values. FormatEntry writes a root by the name given here.
constexpr RootName kRootNames[] = {
    {kHkeyCurrentUser, "HKEY_CURRENT_USER"},
    {kHkeyUsers, "HKEY_USERS"},
    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE"},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only A to Z are folded, so any other byte must match exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// The length 3 keeps the NUL among the characters looked for; the literal alone would end before
// it.
bool HoldsLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Reads a quoted text starting at text[pos] == '"'; \\ and \" are escapes, any other backslash
// stands for itself. On success `pos` is just past the closing quote.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    out.clear();
    // Example: "a\\b" and "a\b" both give a\b, since \b is no escape. Without a closing quote the
    // answer is false and `pos` is unchanged.
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
        } else if (c == '"') {
            pos = i + 1;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// The inverse of ReadQuoted: every backslash and quote gets a backslash, so a\b is written "a\\b"
// and reads back as a\b.
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// At most eight digits, so the number fits 32 bits, and from_chars must use every character: an
// empty token, a blank, a sign or a 0x prefix fails.
bool ReadHex(std::string_view digits, std::uint32_t& number)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// Appends the bytes of one line of a hex list ("01, ab ,00,") to `data`.
bool ReadHexBytes(std::string_view list, std::vector<std::uint8_t>& data)
{
    // Each token must be one or two hex digits, so "01,,02" and "123" fail; a list that is empty
    // or only blanks succeeds with no bytes, which makes "hex:" an empty value.
    list = Trim(list);
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view token = Trim(list.substr(0, comma));
        std::uint32_t byte = 0;
        if (token.size() > 2 || !ReadHex(token, byte))
            return false;
        data.push_back(static_cast<std::uint8_t>(byte));
        if (comma == std::string_view::npos)
            break;
        list = Trim(list.substr(comma + 1)); // a comma at the very end is allowed
    }
    return true;
}

// Lower-case digits padded with zeros to `width` and never cut: HexDigits(7, 8) is "00000007",
// HexDigits(0xab, 2) is "ab". Eight characters hold any 32-bit number.
std::string HexDigits(std::uint32_t number, std::size_t width)
{
    char digits[8] = {};
    const auto result = std::to_chars(digits, digits + sizeof digits, number, 16);
    std::string text(digits, result.ptr);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

} // namespace

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

Status SplitKeyPath(std::string_view path, KeyPath& parts)
{
    parts.clear();
    if ((!path.empty() && path.front() == '\\') || HoldsLineBreakOrNul(path))
        return kBadPathname;
    while (!path.empty()) {
        const std::size_t slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty())
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return kSuccess;
}

RegFile::RegFile()
{
    // The format line and a blank line as a Text entry that is not rewritten, so Serialize writes
    // them as they are and AppendHeader adds no second blank before the first key.
    Entry format;
    format.lines = {{std::string(kFormatLine), "\n"}, {"", "\n"}};
    m_entries.push_back(std::move(format));
}

namespace {

// A key header "[root\path]": true with the root and path for a key of one of our roots.
bool ReadHeader(std::string_view line, RootKey& root, KeyPath& path)
{
    // The line comes trimmed, and its last ']' must be its last character. The root name is
    // matched without case, blanks around it ignored, and backslashes after it are skipped so
    // SplitKeyPath does not refuse the rest; [HKEY_USERS] alone gives an empty path.
    const std::size_t close = line.rfind(']');
    if (!line.starts_with('[') || close != line.size() - 1 || close == 0)
        return false;
    const std::string_view inner = line.substr(1, close - 1);
    const std::size_t slash = inner.find('\\');
    const std::string_view rootName = Trim(inner.substr(0, slash));
    for (const RootName& known : kRootNames) {
        if (!SameName(rootName, known.name))
            continue;
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
        while (rest.starts_with('\\'))
            rest.remove_prefix(1);
        root = known.root;
        return SplitKeyPath(rest, path) == kSuccess;
    }
    return false;
}

// The data of a value after its "=": a quoted text, dword:, hex: or hex(N):. A hex list may go
// on over the `next` lines; `extra` tells how many it took.
bool ReadValueData(std::string_view data, std::span<const std::string_view> next,
                   StoredValue& value, std::size_t& extra)
{
    extra = 0;
    value = StoredValue{};
    // A text must end at its closing quote; its bytes get one NUL after them, as REG_SZ data
    // holds.
    if (data.starts_with('"')) {
        std::size_t end = 0;
        std::string text;
        if (!ReadQuoted(data, end, text) || end != data.size())
            return false;
        value.type = kRegSz;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        std::uint32_t number = 0;
        if (!ReadHex(Trim(data.substr(6)), number))
            return false;
        // Four bytes, lowest first: dword:00000007 gives 07 00 00 00.
        value.type = kRegDword;
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<std::uint8_t>(number >> shift));
        return true;
    }
    if (!StartsWithNoCase(data, "hex"))
        return false;
    std::string_view list = data.substr(3);
    value.type = kRegBinary;
    // In hex(N), N is read in hex as the type, so hex(2) is type 2; plain hex: stays kRegBinary.
    if (list.starts_with('(')) {
        const std::size_t close = list.find(')');
        if (close == std::string_view::npos ||
            !ReadHex(Trim(list.substr(1, close - 1)), value.type))
            return false;
        list.remove_prefix(close + 1);
    }
    if (!list.starts_with(':'))
        return false;
    list.remove_prefix(1);
    // A final backslash means the list goes on: "hex:01,02,\" then "  03" gives 01 02 03 with
    // `extra` 1. A backslash on the file's last line fails.
    for (;;) {
        list = Trim(list);
        const bool more = list.ends_with('\\');
        if (more)
            list.remove_suffix(1);
        if (!ReadHexBytes(list, value.data))
            return false;
        if (!more)
            return true;
        if (extra == next.size())
            return false; // the list goes on past the end of the file
        list = next[extra++];
    }
}

// The start of a value line: "name" or @ (the default value, named ""), blanks, then "=".
// Gives the position after the "=", or nothing when the line does not start so.
std::optional<std::size_t> ReadValueName(std::string_view line, std::string& name)
{
    // Blanks may stand between the name and the =, as in "A" = "x", whose answer is the position
    // just past the =.
    std::size_t pos = 0;
    name.clear();
    if (line.starts_with('"')) {
        if (!ReadQuoted(line, pos, name))
            return std::nullopt;
    } else if (line.starts_with('@')) {
        pos = 1;
    } else {
        return std::nullopt;
    }
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos == line.size() || line[pos] != '=')
        return std::nullopt;
    return pos + 1;
}

// A value line: "name" or @, then "=", then its data.
bool ReadValue(std::string_view line, std::span<const std::string_view> next, std::string& name,
               StoredValue& value, std::size_t& extra)
{
    // The data after the = is trimmed too; continuation lines in `next` are trimmed by
    // ReadValueData.
    line = Trim(line);
    const auto data = ReadValueName(line, name);
    return data && ReadValueData(Trim(line.substr(*data)), next, value, extra);
}

// Whether a line that was not understood as a value still names the value `name` before an
// "=" (a value whose data is broken): a later write of that value takes its place.
bool NamesValue(std::string_view line, std::string_view name)
{
    std::string named;
    return ReadValueName(Trim(line), named) && SameName(named, name);
}

} // namespace

RegFile RegFile::Parse(std::string_view text)
{
    // Lines are cut at each LF, and one CR before it moves into the line end, so each line keeps
    // its own end and mixed ends come back unchanged; a last line without LF gets an empty end.
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        Line line;
        if (newline == std::string_view::npos) {
            line.text = std::string(text);
            text = {};
        } else {
            line.text = std::string(text.substr(0, newline));
            line.end = "\n";
            text.remove_prefix(newline + 1);
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
        }
        lines.push_back(std::move(line));
    }

    RegFile file;
    // The text brings its own lines, so the constructor's format entry is dropped; an empty text
    // gives no entries and serializes to nothing.
    file.m_entries.clear();
    // Lines written anew take the first line end found; a text with none keeps "\n".
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            file.m_lineEnd = line.end;
            break;
        }
    }

    std::vector<std::string_view> texts; // for a hex list that goes on over the next lines
    for (const Line& line : lines)
        texts.push_back(line.text);

    bool inKey = false; // whether value lines belong to a key of ours
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view content = lines[i].text;
        if (i == 0 && content.starts_with(kByteOrderMark))
            content.remove_prefix(kByteOrderMark.size());

        Entry entry;
        entry.lines.push_back(lines[i]);
        // Any trimmed line starting with [ ends the current key: a header that can't be read, or
        // names another root, becomes Other, and the values after it stay Text, as do lines before
        // the first header.
        if (Trim(content).starts_with('[')) {
            inKey = ReadHeader(Trim(content), entry.root, entry.path);
            entry.kind = inKey ? EntryKind::Header : EntryKind::Other;
        } else if (inKey) {
            std::size_t extra = 0;
            // Continuation lines join the value's entry and are skipped; a value line that can't
            // be read stays a one-line Text entry, and any lines it meant to continue are read on
            // their own.
            if (ReadValue(content, std::span(texts).subspan(i + 1), entry.name, entry.value,
                          extra)) {
                entry.kind = EntryKind::Value;
                for (std::size_t k = 1; k <= extra; ++k)
                    entry.lines.push_back(lines[i + k]);
                i += extra;
            }
        }
        file.m_entries.push_back(std::move(entry));
    }
    return file;
}

std::vector<RegFile::Line> RegFile::FormatEntry(const Entry& entry) const
{
    std::vector<Line> lines;
    // Only Header and Value entries are ever marked rewritten, so only they reach this; a header
    // is rebuilt from kRootNames and its path parts.
    if (entry.kind == EntryKind::Header) {
        std::string text = "[";
        for (const RootName& known : kRootNames) {
            if (known.root == entry.root)
                text += known.name;
        }
        for (const std::string& part : entry.path)
            text += "\\" + part;
        text += "]";
        lines.push_back({std::move(text), m_lineEnd});
        return lines;
    }

    std::string text = entry.name.empty() ? std::string("@=") : Quote(entry.name) + "=";
    const auto& data = entry.value.data;
    const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
    // A REG_SZ is written as quoted text only when its data has exactly one NUL, at the end, and
    // no CR or LF, which the text form can't keep; otherwise it falls to a hex(N) list with its
    // type number.
    const bool plainText = entry.value.type == kRegSz && !data.empty() && nul == data.end() - 1 &&
                           std::find_if(data.begin(), nul, [](std::uint8_t c) {
                               return c == '\r' || c == '\n';
                           }) == nul;
    if (plainText) {
        text += Quote(std::string(data.begin(), data.end() - 1));
    } else if (entry.value.type == kRegDword && data.size() == 4) {
        const std::uint32_t number =
            static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
            static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        text += "dword:" + HexDigits(number, 8);
    } else {
        // Example: binary 01 ab 00 gives hex:01,ab,00. Once a line reaches 76 columns after a
        // comma it ends with a backslash and the next starts with two blanks, which reading trims;
        // empty data gives hex: alone.
        text += entry.value.type == kRegBinary ? std::string("hex:")
                                               : "hex(" + HexDigits(entry.value.type, 1) + "):";
        for (std::size_t i = 0; i < data.size(); ++i) {
            text += HexDigits(data[i], 2);
            if (i + 1 == data.size())
                break;
            text += ',';
            if (text.size() >= kHexLineWidth) {
                lines.push_back({text + "\\", m_lineEnd});
                text = "  ";
            }
        }
    }
    lines.push_back({std::move(text), m_lineEnd});
    return lines;
}

std::string RegFile::Serialize() const
{
    std::vector<Line> lines;
    for (const Entry& entry : m_entries) {
        // Untouched entries keep their lines byte for byte; rewritten ones are formatted from
        // their fields with the file's line end.
        const std::vector<Line> produced = entry.rewritten ? FormatEntry(entry) : entry.lines;
        lines.insert(lines.end(), produced.begin(), produced.end());
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        // A last line without a line end gets one once something follows it.
        text += lines[i].end.empty() && i + 1 < lines.size() ? m_lineEnd : lines[i].end;
    }
    return text;
}

bool RegFile::InKey(std::size_t header, RootKey root, const KeyPath& path) const
{
    // Only a Header entry with the same root and a path of the same length, equal part by part
    // without case, matches; Other and Text entries never do.
    const Entry& entry = m_entries[header];
    return entry.kind == EntryKind::Header && entry.root == root &&
           entry.path.size() == path.size() &&
           std::equal(path.begin(), path.end(), entry.path.begin(),
                      [](const std::string& a, const std::string& b) { return SameName(a, b); });
}

bool RegFile::HasKey(RootKey root, const KeyPath& path) const
{
    if (path.empty())
        return true;
    // A header of a key below the asked one counts: [HKEY_CURRENT_USER\A\B] makes A exist. Only
    // the leading parts are compared, without case.
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.kind == EntryKind::Header && entry.root == root &&
               entry.path.size() >= path.size() &&
               std::equal(
                   path.begin(), path.end(), entry.path.begin(),
                   [](const std::string& a, const std::string& b) { return SameName(a, b); });
    });
}

std::optional<StoredValue> RegFile::FindValue(RootKey root, const KeyPath& path,
                                              std::string_view name) const
{
    std::optional<StoredValue> found;
    bool inKey = false;
    // Each header or Other line decides whether the values after it belong to the key, so a key
    // given twice counts in both places, and each match replaces the one before.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.kind == EntryKind::Header || entry.kind == EntryKind::Other)
            inKey = InKey(i, root, path);
        else if (inKey && entry.kind == EntryKind::Value && SameName(entry.name, name))
            found = entry.value;
    }
    return found;
}

void RegFile::AddKey(RootKey root, const KeyPath& path)
{
    if (!HasKey(root, path))
        AppendHeader(root, path);
}

void RegFile::AppendHeader(RootKey root, const KeyPath& path)
{
    // A blank line between keys, as a registry export has it.
    // Entries written anew are never blank lines.
    const bool endsBlank = !m_entries.empty() && !m_entries.back().rewritten &&
                           Trim(m_entries.back().lines.back().text).empty();
    // The rewritten test comes first because a rewritten entry may have no lines; lines.back() is
    // reached only for entries read from text. An empty file gets its header with no blank before
    // it.
    if (!m_entries.empty() && !endsBlank) {
        Entry blank;
        blank.lines.push_back({"", m_lineEnd});
        m_entries.push_back(std::move(blank));
    }
    Entry header;
    header.kind = EntryKind::Header;
    header.rewritten = true;
    header.root = root;
    header.path = path;
    m_entries.push_back(std::move(header));
}

Status RegFile::SetValue(RootKey root, const KeyPath& path, std::string_view name,
                         const StoredValue& value)
{
    if (HoldsLineBreakOrNul(name))
        return kInvalidParameter;

    // Every line of the key that holds the value or names it (a key given twice, a value whose
    // data is broken): the last takes the new value, the others go, so that the value is written
    // once.
    std::vector<std::size_t> occurrences;
    // insertAt moves past the key's header and each of its values, so a new value goes after the
    // last value under the key's last header, before any comment or blank line that follows.
    std::size_t lastHeader = m_entries.size();
    std::size_t insertAt = m_entries.size();
    bool inKey = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.kind == EntryKind::Header || entry.kind == EntryKind::Other) {
            inKey = InKey(i, root, path);
            if (inKey) {
                lastHeader = i;
                insertAt = i + 1;
            }
        } else if (inKey && entry.kind == EntryKind::Value) {
            insertAt = i + 1;
            if (SameName(entry.name, name))
                occurrences.push_back(i);
        } else if (inKey && entry.kind == EntryKind::Text && entry.lines.size() == 1 &&
                   NamesValue(entry.lines.front().text, name)) {
            occurrences.push_back(i);
        }
    }
    if (!occurrences.empty()) {
        // Occurrences are in file order, so the last takes the value; the rest come before it and
        // are erased from the back so the indices still to erase stay valid.
        Entry& kept = m_entries[occurrences.back()];
        if (kept.kind == EntryKind::Text) // a value keeps the case of its name
            kept.name = std::string(name);
        kept.kind = EntryKind::Value;
        kept.value = value;
        kept.rewritten = true;
        occurrences.pop_back();
        for (auto it = occurrences.rbegin(); it != occurrences.rend(); ++it)
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*it));
        return kSuccess;
    }
    // Even when HasKey is true through a key below, a header for this key is appended and the
    // value goes right after it, at the end.
    if (lastHeader == m_entries.size()) {
        // The key has no header of its own (it may exist only through a key below it).
        AppendHeader(root, path);
        insertAt = m_entries.size();
    }
    Entry entry;
    entry.kind = EntryKind::Value;
    entry.rewritten = true;
    entry.name = std::string(name);
    entry.value = value;
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
    return kSuccess;
}

std::size_t RegFile::UnderstoodValueCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [](const Entry& entry) { return entry.kind == EntryKind::Value; }));
}

std::size_t RegFile::UnknownLineCount() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // Text and Other entries only, so a header of another root and each value line after it
        // count as unknown.
        if (entry.kind != EntryKind::Text && entry.kind != EntryKind::Other)
            continue;
        for (const Line& line : entry.lines) {
            std::string_view text = Trim(line.text);
            if (i == 0 && text.starts_with(kByteOrderMark))
                text.remove_prefix(kByteOrderMark.size());
            // Blank lines, ';' comments and the two format lines are not counted; the byte order
            // mark is skipped in the first entry.
            if (!text.empty() && !text.starts_with(';') && text != kFormatLine &&
                text != "Windows Registry Editor Version 5.00")
                ++count;
        }
    }
    return count;
}

} // namespace settings

#include "engine/testing/fault_variants.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace engine::testing {

namespace {

// Card columns as 0-based offsets.
constexpr std::size_t kLetter = 72;
constexpr std::size_t kSequence = 73;
constexpr std::size_t kField = 8;
constexpr std::size_t kPointer = 8; // D line 1, columns 9-16
constexpr std::size_t kCount = 24;  // D line 2, columns 25-32
constexpr std::size_t kBack = 65;   // P line, columns 66-72
constexpr std::size_t kBackWidth = 7;
constexpr std::size_t kParameters = 64;

char LetterOf(const std::string& line)
{
    return line.size() > kLetter ? line[kLetter] : '\0';
}

std::optional<std::int64_t> FieldValue(std::string_view field)
{
    std::int64_t value = 0;
    bool digits = false;
    for (char c : field) {
        if (c == ' ')
            continue;
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        digits = true;
    }
    if (!digits)
        return std::nullopt;
    return value;
}

// `value` right-aligned in a field of `width`, padded as `like` is (leading zeros or blanks).
std::optional<std::string> FieldLike(std::string_view like, std::int64_t value)
{
    std::string digits = std::to_string(value);
    if (digits.size() > like.size())
        return std::nullopt;
    const char pad = !like.empty() && like[0] == '0' ? '0' : ' ';
    return std::string(like.size() - digits.size(), pad) + digits;
}

bool Replace(std::string& line, std::size_t offset, std::size_t width, std::int64_t value)
{
    if (line.size() < offset + width)
        return false;
    const auto field = FieldLike(std::string_view(line).substr(offset, width), value);
    if (!field)
        return false;
    line.replace(offset, width, *field);
    return true;
}

struct Layout
{
    std::vector<std::size_t> g;   // indices of the G lines
    std::vector<std::size_t> d;   // of the D lines
    std::vector<std::size_t> p;   // of the P lines
    std::optional<std::size_t> t; // of the T line
};

Layout LayoutOf(const std::vector<std::string>& lines)
{
    Layout layout;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (LetterOf(lines[i])) {
        case 'G':
            layout.g.push_back(i);
            break;
        case 'D':
            layout.d.push_back(i);
            break;
        case 'P':
            layout.p.push_back(i);
            break;
        case 'T':
            if (!layout.t)
                layout.t = i;
            break;
        default:
            break;
        }
    }
    return layout;
}

// An entry: the indices of its two lines, its pointer and count, and the index of its first P
// line (the P line whose number is the pointer).
struct Entry
{
    std::size_t first;
    std::size_t second;
    std::int64_t pointer;
    std::int64_t count;
    std::int64_t number;
};

std::vector<Entry> EntriesOf(const std::vector<std::string>& lines, const Layout& layout)
{
    std::vector<Entry> entries;
    for (std::size_t k = 0; k + 1 < layout.d.size(); k += 2) {
        const std::string& a = lines[layout.d[k]];
        const std::string& b = lines[layout.d[k + 1]];
        const auto pointer = FieldValue(std::string_view(a).substr(kPointer, kField));
        const auto count = FieldValue(std::string_view(b).substr(kCount, kField));
        const auto number = FieldValue(std::string_view(a).substr(kSequence, 7));
        if (pointer && count && number && *pointer >= 1 && *count >= 1)
            entries.push_back({layout.d[k], layout.d[k + 1], *pointer, *count, *number});
    }
    return entries;
}

// The line index of P line `number` (the P lines are numbered 1, 2, ... in a sound file).
std::optional<std::size_t> PLine(const Layout& layout, std::int64_t number)
{
    if (number < 1 || static_cast<std::size_t>(number) > layout.p.size())
        return std::nullopt;
    return layout.p[static_cast<std::size_t>(number - 1)];
}

// The entity type at the head of a P line: its digits before the first delimiter.
std::size_t TypeDigits(const std::string& line)
{
    std::size_t n = 0;
    while (n < line.size() && n < kParameters && line[n] >= '0' && line[n] <= '9')
        ++n;
    return n;
}

// Entries in the middle of the file first: a fault there has neighbours on both sides.
std::vector<std::size_t> MiddleFirst(std::size_t n)
{
    std::vector<std::size_t> order;
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t middle = n / 2;
        const std::size_t at = step % 2 == 0 ? middle + step / 2 : middle - (step + 1) / 2;
        if (at < n)
            order.push_back(at);
    }
    return order;
}

bool Make(std::vector<std::string>& lines, FaultKind kind, int choice)
{
    // Each kind tries its places in turn; `choice` passes over the first ones that would do.
    int skip = choice;
    const auto take = [&skip] { return skip-- == 0; };
    const Layout layout = LayoutOf(lines);
    const std::vector<Entry> entries = EntriesOf(lines, layout);
    switch (kind) {
    case FaultKind::TerminateCountPlusTwo: {
        if (!layout.t || !take())
            return false;
        std::string& t = lines[*layout.t];
        // Columns 17-24: "D" and seven columns of digits.
        if (t.size() < 24 || t[16] != 'D')
            return false;
        const auto count = FieldValue(std::string_view(t).substr(17, 7));
        return count && Replace(t, 17, 7, *count + 2);
    }
    case FaultKind::PLinesSwapped:
        // The second and third lines of an entity of four lines or more: the entity still begins
        // and ends where it did (its first line holds the type, its last the record delimiter).
        for (const std::size_t e : MiddleFirst(entries.size())) {
            const Entry& entry = entries[e];
            if (entry.count < 4)
                continue;
            const auto a = PLine(layout, entry.pointer + 1);
            const auto b = PLine(layout, entry.pointer + 2);
            if (a && b && take()) {
                std::swap(lines[*a], lines[*b]);
                return true;
            }
        }
        return false;
    case FaultKind::DirectoryPointerPlusOne:
        for (const std::size_t e : MiddleFirst(entries.size())) {
            if (take() &&
                Replace(lines[entries[e].first], kPointer, kField, entries[e].pointer + 1))
                return true;
        }
        return false;
    case FaultKind::DirectoryCountPlusOne:
        for (const std::size_t e : MiddleFirst(entries.size())) {
            if (take() && Replace(lines[entries[e].second], kCount, kField, entries[e].count + 1))
                return true;
        }
        return false;
    case FaultKind::BackPointerToOtherEntry:
        // A line inside an entity of three lines or more: the lines at the ends of its range
        // still point back to it, so the file says where the line belongs.
        for (const std::size_t e : MiddleFirst(entries.size())) {
            if (entries.size() < 2 || entries[e].count < 3)
                continue;
            const Entry& other = entries[e + 1 < entries.size() ? e + 1 : e - 1];
            const auto p = PLine(layout, entries[e].pointer + 1);
            if (p && take() && Replace(lines[*p], kBack, kBackWidth, other.number))
                return true;
        }
        return false;
    case FaultKind::DirectoryTypeChanged:
        for (const std::size_t e : MiddleFirst(entries.size())) {
            std::string& line = lines[entries[e].first];
            const auto type = FieldValue(std::string_view(line).substr(0, kField));
            if (type && take() && Replace(line, 0, kField, *type == 110 ? 100 : 110))
                return true;
        }
        return false;
    case FaultKind::ParameterTypeChanged:
        for (const std::size_t e : MiddleFirst(entries.size())) {
            const auto p = PLine(layout, entries[e].pointer);
            if (!p)
                continue;
            std::string& line = lines[*p];
            const std::size_t digits = TypeDigits(line);
            if (digits == 0 || !take())
                continue;
            // Another type of as many digits: the first digit moved on by one (1 stays 1 digit).
            const char first = line[0];
            line[0] = first == '9' ? '1' : static_cast<char>(first + 1);
            if (digits == 1 && line[0] == '0')
                line[0] = '1';
            return true;
        }
        return false;
    case FaultKind::GlobalHollerithPlusOne:
        for (const std::size_t g : layout.g) {
            std::string& line = lines[g];
            for (std::size_t at = 1; at < std::min<std::size_t>(line.size(), kLetter); ++at) {
                // A count of digits right before an H, after a delimiter or the line's start,
                // whose last digit is not 9 (so that + 1 keeps its width). Parameters 1 and 2
                // (the delimiters) are left alone.
                if (line[at] != 'H' || line[at - 1] < '0' || line[at - 1] > '8')
                    continue;
                std::size_t start = at - 1;
                while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
                    --start;
                // Preceded by a delimiter on the same line: the whole count is there.
                if (start == 0 || line[start - 1] != ',')
                    continue;
                if (g == layout.g.front() && start < 8)
                    continue;
                // The string and the two characters after it on this line: its delimiter, and
                // a character that is no delimiter, so that the longer string is seen to run on.
                const auto count = FieldValue(std::string_view(line).substr(start, at - start));
                const std::size_t after = at + 1 + static_cast<std::size_t>(count.value_or(0));
                if (!count || after + 1 >= std::min<std::size_t>(line.size(), kLetter) ||
                    line[after] != ',' || line[after + 1] == ',' || line[after + 1] == ';' ||
                    line[after + 1] == ' ' || !take())
                    continue;
                ++line[at - 1];
                return true;
            }
        }
        return false;
    case FaultKind::TerminateLineDeleted:
        if (!layout.t || !take())
            return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*layout.t));
        return true;
    case FaultKind::GLineAfterFirstDLine: {
        // The last G line first, then the others.
        if (layout.d.empty() || static_cast<std::size_t>(choice) >= layout.g.size())
            return false;
        const std::size_t g = layout.g[layout.g.size() - 1 - static_cast<std::size_t>(choice)];
        const std::string moved = lines[g];
        const std::size_t firstD = layout.d.front();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(firstD + 1), moved);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(g));
        return true;
    }
    case FaultKind::TabInParameterData:
        for (const std::size_t e : MiddleFirst(entries.size())) {
            const auto p = PLine(layout, entries[e].pointer);
            if (!p)
                continue;
            std::string& line = lines[*p];
            const std::size_t end = std::min(line.size(), kParameters);
            for (std::size_t at = end; at-- > 0;) {
                if (line[at] == ' ' && take()) {
                    line[at] = '\t';
                    return true;
                }
            }
        }
        return false;
    }
    return false;
}

} // namespace

std::string_view FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::TerminateCountPlusTwo:
        return "terminate-count-plus-two";
    case FaultKind::PLinesSwapped:
        return "p-lines-swapped";
    case FaultKind::DirectoryPointerPlusOne:
        return "directory-pointer-plus-one";
    case FaultKind::DirectoryCountPlusOne:
        return "directory-count-plus-one";
    case FaultKind::BackPointerToOtherEntry:
        return "back-pointer-to-other-entry";
    case FaultKind::DirectoryTypeChanged:
        return "directory-type-changed";
    case FaultKind::ParameterTypeChanged:
        return "parameter-type-changed";
    case FaultKind::GlobalHollerithPlusOne:
        return "global-hollerith-plus-one";
    case FaultKind::TerminateLineDeleted:
        return "terminate-line-deleted";
    case FaultKind::GLineAfterFirstDLine:
        return "g-line-after-first-d-line";
    case FaultKind::TabInParameterData:
        return "tab-in-parameter-data";
    }
    return "?";
}

std::vector<std::string> SplitFileLines(std::string_view bytes)
{
    const bool lineFeeds =
        bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos;
    const char end = lineFeeds ? '\n' : '\r';
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = std::min(bytes.find(end, start), bytes.size());
        lines.emplace_back(bytes.substr(start, at - start));
        start = at + 1;
        if (!lineFeeds && at < bytes.size() && start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

std::string MakeFault(std::string_view soundBytes, FaultKind kind, int choice)
{
    std::vector<std::string> lines = SplitFileLines(soundBytes);
    if (!Make(lines, kind, choice))
        return {};
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::string MendedForm(std::string_view bytes)
{
    std::string copy;
    for (const std::string& line : SplitFileLines(bytes)) {
        if (line.size() <= kLetter)
            continue;
        std::string card = line.substr(0, kLetter);
        card += line[kLetter];
        const auto number = FieldValue(std::string_view(line).substr(kSequence));
        std::string digits = std::to_string(number.value_or(0));
        if (digits.size() < 7)
            digits.insert(0, 7 - digits.size(), '0');
        copy += card + digits + "\r\n";
    }
    return copy;
}

} // namespace engine::testing

/*
 * Turns the string table's bar-separated filter text into DialogFilter values, builds the Open
 * dialog's list from three looked-up texts, writes filters as Qt's filter string, and tests file
 * names against their patterns. Parsing calls Split twice: first on '|' to get description and
 * pattern pairs, then on ';' for each pattern list. Matching runs every pattern through
 * WildcardMatch, which compares letters through Lower. The functions share no state.
 */
#include "app/dialog_filters.h"

namespace app {
namespace {

// Always returns at least one part: an empty text gives one empty part, and a trailing mark gives
// a final empty part, so "a|b|" splits into "a", "b" and "". The views point into the storage
// behind `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char mark)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(mark);
        // substr with npos takes the rest of the text, so the last part is pushed before the
        // return below.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Folds only ASCII A to Z; any other byte, including bytes of non-ASCII encodings, compares as it
// is.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // Iterative match with one backtrack point for the last "*" seen.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // '?' takes any one name character; any other pattern character must equal the name's
        // character after Lower on both.
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "*.igs*" still accepts "a.igs".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

// Parts are taken in pairs from index 0, and the bound i + 1 < size drops a final unpaired
// description, so "A|*.a|B" yields one filter. An empty text splits into one empty part and yields
// no filter.
std::vector<DialogFilter> ParseDialogFilters(std::string_view text)
{
    std::vector<DialogFilter> filters;
    const auto parts = Split(text, '|');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        DialogFilter filter;
        filter.Description = std::string(parts[i]);
        // Empty patterns from ";;" or a trailing ";" are skipped, but a pair whose patterns are
        // all empty still becomes a filter with an empty list.
        for (std::string_view pattern : Split(parts[i + 1], ';'))
            if (!pattern.empty())
                filter.Patterns.emplace_back(pattern);
        filters.push_back(std::move(filter));
    }
    return filters;
}

// A null lookup is handled like a missing table and gives an empty list.
std::vector<DialogFilter> OpenDialogFilters(const report::TextLookup& loadText)
{
    const auto table = loadText ? loadText(kOpenFiltersText) : std::nullopt;
    if (!table)
        return {};
    std::vector<DialogFilter> filters;
    // The combined filter is put first so that it is the one selected at first.
    if (const auto both = loadText(kBothExtensionsFilterText))
        filters = ParseDialogFilters(*both);
    for (auto& filter : ParseDialogFilters(*table))
        filters.push_back(std::move(filter));
    if (const auto all = loadText(kAllFilesFilterText)) {
        for (auto& filter : ParseDialogFilters(*all))
            filters.push_back(std::move(filter));
    }
    return filters;
}

// Joins the patterns with spaces and appends " (patterns)" unless the description already ends
// with exactly "(patterns)". So "Both" with *.igs and *.iges becomes "Both (*.igs *.iges)", while
// "IGS (*.igs)" is returned unchanged.
std::string QtFilterEntry(const DialogFilter& filter)
{
    std::string patterns;
    for (const auto& pattern : filter.Patterns)
        patterns += (patterns.empty() ? "" : " ") + pattern;
    const std::string suffix = "(" + patterns + ")";
    const std::string_view description(filter.Description);
    if (description.size() >= suffix.size() &&
        description.substr(description.size() - suffix.size()) == suffix)
        return filter.Description;
    return filter.Description + " " + suffix;
}

// Entries are joined with ";;" and nothing goes before the first; an empty list gives an empty
// string.
std::string QtFilterText(const std::vector<DialogFilter>& filters)
{
    std::string text;
    for (const auto& filter : filters)
        text += (text.empty() ? "" : ";;") + QtFilterEntry(filter);
    return text;
}

// Filters and their patterns are tried in order and the first match returns; no filters, or no
// patterns, give false.
bool MatchesDialogFilters(std::string_view fileName, const std::vector<DialogFilter>& filters)
{
    for (const auto& filter : filters)
        for (const auto& pattern : filter.Patterns)
            if (WildcardMatch(pattern, fileName))
                return true;
    return false;
}

} // namespace app

/*
 * Splits a command text into a file path and trailing words by asking a caller's existence test
 * about ever longer prefixes, and splits paths into drive and folder parts under given platform
 * rules. ParseCommandLine reaches the file system only through the test it is handed.
 */
#include "app/command_line.h"

#include <vector>

namespace app {

std::int16_t ParseCommandLine(std::string_view commandText, std::string& filePath,
                              std::string& argumentText, const ExistenceTest& exists)
{
    filePath.clear();
    argumentText.clear();
    if (commandText.empty())
        return kNoFile;

    // Quotes group nothing: they vanish, and the candidate below rebuilds the spaces.
    std::string text;
    for (char c : commandText)
        if (c != '"')
            text.push_back(c);

    std::vector<std::string_view> words;
    const std::string_view rest(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = rest.find(' ', start);
        // A run of spaces gives empty words, and a trailing space gives an empty last word; substr
        // with npos takes the rest of the text.
        words.push_back(
            rest.substr(start, space == std::string_view::npos ? space : space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }

    std::string candidate;
    for (std::size_t i = 0; i < words.size(); ++i) {
        candidate += words[i];
        if (!exists(candidate)) {
            // The space put back keeps the text's own spacing, so "C:\My Parts\bracket.igs" is
            // tested as written, after "C:\My" fails.
            candidate += ' ';
            continue;
        }
        filePath = candidate;
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            // Skipping the empty words from runs of spaces makes the arguments come out joined by
            // single spaces.
            if (words[j].empty())
                continue;
            argumentText += words[j];
            argumentText += ' ';
        }
        if (argumentText.empty())
            return kFileAlone;
        argumentText.pop_back();
        return kFileAndWords;
    }
    return kNoFile;
}

std::string PathPart(std::string_view path, std::int16_t part, const PathRules& rules)
{
    std::string_view drive;
    std::string_view rest = path;
    if (rules.DriveLetters && path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        rest = path.substr(2);
    }
    if (part == 0)
        return std::string(drive);
    if (part != 1)
        return {};

    // Walk backwards; a dot drops itself and everything after it, so a separator counts only
    // while something of the rest still follows it.
    for (std::size_t i = rest.size(); i-- > 0;) {
        // For "/data/.igs": the dot cuts rest to "/data/", the last slash has nothing after it,
        // and the first slash returns "/". In "C:\v1.2\part" the walk stops at the last backslash
        // before reaching the dot, so the dot stays.
        if (rest[i] == '.')
            rest = rest.substr(0, i);
        else if (rest[i] == rules.Separator && i + 1 < rest.size())
            return std::string(rest.substr(0, i + 1));
    }
    return {};
}

bool IsRootedPath(std::string_view path, const PathRules& rules)
{
    if (!path.empty() && path[0] == rules.Separator)
        return true;
    return rules.DriveLetters && path.size() >= 3 && path[1] == ':' && path[2] == rules.Separator;
}

std::string CommandTextOfArguments(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return text;
}

} // namespace app

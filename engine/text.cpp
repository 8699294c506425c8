#include "engine/text.h"

namespace engine {

std::string_view FileNameOfPath(std::string_view path)
{
    const auto separator = path.rfind(kPathSeparator);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view TextBeforeLast(std::string_view text, char mark)
{
    const auto at = text.rfind(mark);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at);
}

std::string_view CopyStemOfPath(std::string_view path)
{
    // The last component as the system sees it: Windows takes "/" for a folder separator too,
    // so a dot in a folder named with forward slashes must not move the copy out of its folder.
#ifdef _WIN32
    const auto separator = path.find_last_of("\\/");
#else
    const auto separator = path.rfind(kPathSeparator);
#endif
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return path;
    return path.substr(0, path.size() - name.size() + dot);
}

std::string_view FieldBefore(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() != 1)
        return text;
    return text.substr(0, text.find(delimiter[0]));
}

std::string_view FieldAfter(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() != 1)
        return text;
    const auto at = text.find(delimiter[0]);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::string_view TrimTrailingSpaces(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string MendDecimalCommas(std::string text, std::int16_t skipCount, bool& toggle,
                              std::string_view paramDelimiter)
{
    MendDecimalCommasInPlace(text.data(), text.size(), skipCount, toggle, paramDelimiter);
    return text;
}

std::size_t MendDecimalCommasInPlace(char* text, std::size_t size, std::int16_t skipCount,
                                     bool& toggle, std::string_view paramDelimiter)
{
    if (paramDelimiter.size() != 1)
        return 0;
    std::size_t first = 0;
    int seen = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != paramDelimiter[0] || ++seen <= skipCount)
            continue;
        if (toggle) {
            toggle = false;
            text[i] = '.';
            if (first == 0)
                first = i + 1;
        } else {
            toggle = true;
        }
    }
    return first;
}

} // namespace engine

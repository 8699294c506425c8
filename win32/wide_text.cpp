/*
 * Converts between UTF-16 and narrow text with the system's converters: UTF-8 for texts, and the
 * ANSI code page for paths. Each conversion first measures the result, then fills a string of
 * exactly that size. BytesToWide instead maps each byte straight to one character.
 */
#include "win32/wide_text.h"

#include <windows.h>

namespace win32 {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text)
{
    // An empty input returns early, because the converters report a zero-length input as failure.
    if (text.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A measuring failure, such as an invalid sequence under the flags given, gives "".
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          size, nullptr, nullptr);
    return narrow;
}

} // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    return ToWide(CP_UTF8, text);
}

std::string WideToUtf8(std::wstring_view text)
{
    return FromWide(CP_UTF8, text);
}

std::wstring PathToWide(std::string_view path)
{
    return ToWide(CP_ACP, path);
}

std::string WideToPath(std::wstring_view path)
{
    return FromWide(CP_ACP, path);
}

std::string DisplayName(std::string_view path)
{
    // The path goes from the ANSI code page through UTF-16 to UTF-8.
    return WideToUtf8(PathToWide(path));
}

std::wstring BytesToWide(std::string_view bytes)
{
    std::wstring wide;
    wide.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A TAB (0x09) becomes U+2409, and 'A' stays 'A'. A byte from 0x80 to 0xFF keeps its value
        // as a Latin-1 character.
        wide.push_back(byte < 0x20 ? static_cast<wchar_t>(0x2400 + byte)
                                   : static_cast<wchar_t>(byte));
    }
    return wide;
}

} // namespace win32

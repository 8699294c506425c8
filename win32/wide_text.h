#pragma once

// Texts across the Windows API's UTF-16 and the program's narrow strings. The string table and
// every text the report builds are UTF-8; paths are held in the system's ANSI code page, the one
// the engine's file calls (the "A" functions) read them in, which the program's manifest makes
// UTF-8 on Windows 10 1903 and later. A conversion that fails gives "".

#include <string>
#include <string_view>

namespace win32 {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Paths: UTF-16 of the system's dialogs and command line to and from the code page of the
// engine's file calls.
std::wstring PathToWide(std::string_view path);
std::string WideToPath(std::wstring_view path);

// A path as the user reads it in messages and the status bar (UTF-8).
std::string DisplayName(std::string_view path);

// File bytes shown one character per byte (Latin-1, as the tree shows them); control
// characters as their visible symbols (U+2400 on), a TAB as one.
std::wstring BytesToWide(std::string_view bytes);

} // namespace win32

#pragma once

// What the desktop program keeps of itself between starts, per user beside the options: the
// main window's size, the place of the splitter between the tree and the file's lines, and the
// files opened last. Stored under HKEY_CURRENT_USER\SOFTWARE\Brevantix V1.00, in keys of their
// own ("Window", "Recent Files"), as REG_SZ texts.

#include "settings/registry_backend.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

inline constexpr std::string_view kWindowSection = "Window";
inline constexpr std::string_view kRecentFilesSection = "Recent Files";
// How many files File > Recent lists.
inline constexpr std::size_t kRecentFileCount = 8;
// The largest size or position taken from the store, in pixels.
inline constexpr int kLargestStoredPixels = 100000;

// The splitter's share is given in parts of this whole.
inline constexpr int kSplitterShareWhole = 10000;

// Sizes in pixels; 0 for a value that is not stored.
struct WindowLayout
{
    int Width = 0;
    int Height = 0;
    int SplitterPosition = 0; // the width of the part left of the splitter
    // The part left of the splitter as a share of both parts, 1 to kSplitterShareWhole - 1: it
    // keeps its proportion when the window comes back at another size or on another screen.
    int SplitterShare = 0;

    bool operator==(const WindowLayout&) const = default;
};

// Reads "Width", "Height", "SplitterPosition" and "SplitterShare": decimal numbers (blanks
// around them allowed) or 32-bit numbers. A value that is missing, not a number, or not from 1 to
// kLargestStoredPixels (a share: to kSplitterShareWhole - 1) reads as 0. Never fails.
WindowLayout LoadWindowLayout(RegistryBackend& registry);

// Writes the four values as decimal numbers, those that are 0 left out. Failures are ignored.
void SaveWindowLayout(RegistryBackend& registry, const WindowLayout& layout);

// Reads "File1" (the file opened last) to "File8", in that order; empty values and repeats left
// out. Never fails.
std::vector<std::string> LoadRecentFiles(RegistryBackend& registry);

// Writes the first kRecentFileCount files as "File1" on, the values after them emptied.
// Failures are ignored.
void SaveRecentFiles(RegistryBackend& registry, const std::vector<std::string>& files);

// The list with `path` first: an earlier place of it taken out, the list cut to
// kRecentFileCount. An empty path changes nothing.
std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path);

// The files that `exists` still finds, in their order.
std::vector<std::string> WithoutGoneFiles(const std::vector<std::string>& files,
                                          const std::function<bool(const std::string&)>& exists);

} // namespace settings

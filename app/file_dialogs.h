#pragma once

// The file dialogs of the main window, behind an interface so that the commands are tested
// without a dialog on screen.

#include "app/dialog_filters.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A file chosen in a save dialog, and the filter chosen with it (its place in the filters).
struct SaveChoice
{
    std::string Path;
    std::size_t Filter = 0;

    bool operator==(const SaveChoice&) const = default;
};

class FileDialogs
{
  public:
    virtual ~FileDialogs() = default;

    // Asks for an existing file to open, under the platform's own title, with `filters` in order
    // (the first selected at first) and `initialName` filled in ("" for none). The chosen path,
    // or nothing when the user cancelled.
    virtual std::optional<std::string> AskOpenFile(const std::vector<DialogFilter>& filters,
                                                   const std::string& initialName) = 0;

    // Asks for a file to save to, with `title` and `filters` (the first selected at first). An
    // existing file is taken without asking. The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> AskSaveFile(const std::string& title,
                                                   const std::vector<DialogFilter>& filters) = 0;

    // Asks for a file to save to, the usual way: `title`, `filters` (the first selected at
    // first), `initialName` proposed ("" for none), and the question before an existing file is
    // replaced. The chosen path and filter, or nothing when the user cancelled.
    virtual std::optional<SaveChoice> AskSaveFileAs(const std::string& title,
                                                    const std::vector<DialogFilter>& filters,
                                                    const std::string& initialName) = 0;
};

} // namespace app

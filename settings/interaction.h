#pragma once

// What the settings code asks of the user's desktop: showing a message and starting another
// program. The desktop program implements both; tests record the calls.

#include <string>
#include <string_view>

namespace settings {

// The caption of a message box that has no caption of its own.
inline constexpr std::string_view kProgramTitle = "Brevantix";

enum class MessageIcon
{
    None,
    Error,
};

// Shows a modal message with an OK button only and returns when the user has closed it. Texts
// are UTF-8; lines are separated by CR LF.
class MessageSink
{
  public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
};

enum class WindowShow
{
    Normal,
    MinimizedWithFocus,
};

// Starts a command line as a new process, without waiting for it and keeping nothing of it.
// Returns false when the process could not be started.
class Launcher
{
  public:
    virtual ~Launcher() = default;
    virtual bool Launch(const std::string& commandLine, WindowShow show) = 0;
};

} // namespace settings

#pragma once

// A fresh folder in the system's temporary folder for one test, removed with everything in it
// when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempFolder
{
  public:
    // Makes the folder; throws std::runtime_error when none can be made.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder's path as text, in the platform's own form.
    const std::string& Text() const { return m_text; }
    // The path of `name` inside the folder, as text.
    std::string operator/(std::string_view name) const;

  private:
    std::filesystem::path m_path;
    std::string m_text;
};

} // namespace testing_support

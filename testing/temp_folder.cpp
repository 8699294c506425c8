#include "testing/temp_folder.h"

#include <atomic>
#include <random>
#include <stdexcept>

namespace testing_support {

TempFolder::TempFolder()
{
    // Test programs run in parallel: a random part and a per-process counter keep names apart.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / ("brevantix-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = candidate;
            m_text = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::operator/(std::string_view name) const
{
    return (m_path / std::filesystem::path(std::string(name))).string();
}

} // namespace testing_support

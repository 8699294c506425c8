#include "settings/system_launcher.h"

namespace settings {
namespace {

class NoLauncher final : public Launcher
{
  public:
    bool Launch(const std::string&, WindowShow) override { return false; }
};

} // namespace

std::unique_ptr<Launcher> MakeSystemLauncher()
{
    return std::make_unique<NoLauncher>();
}

} // namespace settings

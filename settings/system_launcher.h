#pragma once

// The platform's way of starting another program, for the desktop program and the console
// checker to hand to FixDecimalSeparator.

#include "settings/interaction.h"

#include <memory>

namespace settings {

// On Windows: CreateProcess with the window shown as asked, handles closed at once, the process
// neither waited for nor watched. Elsewhere the settings code has nothing to launch: the returned
// launcher starts nothing and answers false.
std::unique_ptr<Launcher> MakeSystemLauncher();

} // namespace settings

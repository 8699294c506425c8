#pragma once

// Waiting in tests for what happens outside the test's own thread: the X server, a child process,
// the window system's answer to a window that was shown, resized or closed. A test waits for the
// condition itself, never for a fixed time: a working program is done in well under a second,
// and the deadline only leaves room for a loaded machine or a sanitizer build.

#include <chrono>
#include <functional>

namespace testing_support {

// How long a test waits for a condition before it fails.
inline constexpr std::chrono::milliseconds kPatience{30000};
// The same as a number of milliseconds, for QTest::qWaitFor and the QTest window waits.
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// Checks `condition` until it holds or `patience` has passed, sleeping a few milliseconds between
// the checks; the last check comes after the deadline. True when the condition held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds patience = kPatience);

} // namespace testing_support

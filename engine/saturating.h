#pragma once

// Counters that stop at their largest value instead of overflowing. A file of a few GB can hold
// more faults of one kind than a 32-bit counter can count: it then reads the largest value,
// never a wrapped or negative one.

#include <limits>

namespace engine {

// Adds 1 to `counter` unless it already holds its type's largest value.
template <class T>
constexpr void SaturatingIncrement(T& counter)
{
    if (counter < std::numeric_limits<T>::max())
        ++counter;
}

} // namespace engine

#pragma once

// Counting without overflow: a counter that reaches its type's maximum stays there.

#include <limits>
#include <type_traits>

namespace engine {

// Adds 1 to `counter` unless it already holds the largest value of its type.
template <class T> void SaturatingIncrement(T& counter)
{
    static_assert(std::is_integral_v<T>);
    if (counter < std::numeric_limits<T>::max())
        ++counter;
}

// Adds `amount` (not negative) to `counter`, stopping at the largest value of its type.
template <class T> void SaturatingAdd(T& counter, std::type_identity_t<T> amount)
{
    static_assert(std::is_integral_v<T>);
    if (amount > std::numeric_limits<T>::max() - counter)
        counter = std::numeric_limits<T>::max();
    else
        counter += amount;
}

} // namespace engine

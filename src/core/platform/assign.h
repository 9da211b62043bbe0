#pragma once

#include <type_traits>
#include <utility>

namespace talvo {

// Stores `value` in `field` and answers whether it differed: setters tell a change only
// when there was one.
template<class T>
bool assign(T &field, std::type_identity_t<T> value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace talvo

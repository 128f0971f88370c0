#pragma once

#include "ostrum/base/Immortal.h"

namespace ostrum
{

/// The default-constructed T that containers assign to the slots they vacate and pools to the objects they take back,
/// so that whatever a slot held (a reference, a text buffer) is let go at once. Built on first use, on any thread, and
/// never destroyed, so the destructors of other statics may still use it. Never changed; callers copy from it or
/// compare with it.
template <typename T>
const T& GetDefaultValue()
{
    static const Immortal<T> value;
    return *value;
}

} // namespace ostrum

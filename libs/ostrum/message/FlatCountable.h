#pragma once

#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Flattenable.h"

namespace ostrum
{

/// A reference-counted object with a byte form: what a Message holds by reference in its fields and writes into its
/// own form. Held through `Ref<FlatCountable>`; reach the Flattenable part by conversion, never by address.
class FlatCountable : public RefCountable, public Flattenable
{
};

} // namespace ostrum

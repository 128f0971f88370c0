#include "util/JUCECallbackMechanism.h"

namespace ostrum
{

// The update is cancelled before the subscriber tables go, so that no dispatch can reach a half-destroyed mechanism.
JUCECallbackMechanism::~JUCECallbackMechanism()
{
    cancelPendingUpdate();
}

} // namespace ostrum

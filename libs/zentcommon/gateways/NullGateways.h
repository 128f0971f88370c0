#pragma once

#include "zentcommon/gateways/ProxyAutomationUpdateGateway.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"

/// Gateways without any target, standing in wherever a client has none, so that callers never test for null: they
/// answer "Unimplemented" to every request and false to IsConnected, and ignore registrations. Built on first use
/// (thread-safe), never changed and never destroyed, so that a subscriber released during process exit still finds
/// its gateway.
namespace zentcommon
{

IControlPointValueUpdateGateway& GetNullControlPointValueUpdateGateway();
IAutomationUpdateGateway& GetNullAutomationUpdateGateway();

} // namespace zentcommon

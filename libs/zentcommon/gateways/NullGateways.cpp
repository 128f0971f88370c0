#include "zentcommon/gateways/NullGateways.h"

#include "ostrum/base/Immortal.h"

namespace zentcommon
{

namespace
{

// Holds one reference of its own, so that counted references taken by callers never end its life.
template <typename Gateway>
class NullGateway : public Gateway
{
public:
    template <typename... Args>
    explicit NullGateway(Args&&... args) : Gateway(std::forward<Args>(args)...)
    {
        this->AddReference();
    }
};

} // namespace

IControlPointValueUpdateGateway& GetNullControlPointValueUpdateGateway()
{
    static Immortal<NullGateway<ProxyControlPointValueUpdateGateway>> gateway(ControlPointGatewayRef(), kUnimplemented);
    return *gateway;
}

IAutomationUpdateGateway& GetNullAutomationUpdateGateway()
{
    static Immortal<NullGateway<ProxyAutomationUpdateGateway>> gateway(nullptr, kUnimplemented);
    return *gateway;
}

} // namespace zentcommon

#include "../DiscoveryResponder.h"
#include "../DiscoveryTestSupport.h"

#include "zentcommon/connection/CoreDiscoveryModule.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zentcommon
{
namespace
{

using testing_support::DiscoveryResponder;
using testing_support::PumpedMechanism;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::RecordingTarget;

/// Takes one end of the sandbox's veth pair down for its lifetime, and so the link of both ends.
class LinkDown
{
public:
    LinkDown() { mDown = std::system("ip link set ambit0 down") == 0; }
    ~LinkDown() { BringUp(); }
    LinkDown(const LinkDown&) = delete;
    LinkDown& operator=(const LinkDown&) = delete;

    bool IsDown() const { return mDown; }
    bool BringUp()
    {
        if (mDown)
            mDown = std::system("ip link set ambit0 up") != 0;
        return !mDown;
    }

private:
    bool mDown = false;
};

TEST(CoreDiscoveryModule, UsesAnInterfaceThatComesUpWhileItRuns)
{
    LinkDown link;
    ASSERT_TRUE(link.IsDown());
    DiscoveryResponder responder;
    responder.SetModules({{"Alpha", 7}});
    ASSERT_TRUE(responder.Start({"ambit1"}));

    PumpedMechanism mechanism;
    RecordingTarget target;
    auto module = std::make_unique<CoreDiscoveryModule>(&mechanism);
    target.SetDiscoveryModule(module.get());
    ASSERT_TRUE(module->Start(500000).IsSuccess());
    PumpFor(mechanism, 1500000);
    EXPECT_TRUE(target.updates.empty());

    ASSERT_TRUE(link.BringUp());
    // The change is reported once the configuration has been quiet for its settle delay of five seconds.
    EXPECT_TRUE(PumpUntil(
        mechanism, [&] { return target.CountFor("Alpha") == 1; }, 12000000));
    target.SetDiscoveryModule(nullptr);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"

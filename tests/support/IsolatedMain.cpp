// The main() of every test that opens sockets or creates the plug-in.

#include "support/Isolation.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    support::EnterSandbox(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

// Sockets need the process set up before the first test opens one.
#include "support/SystemSetup.h"

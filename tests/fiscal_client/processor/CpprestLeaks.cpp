// The program runs cpprestsdk's client and listener, whose pools live until
// the process ends: not leaks of ours.
#include "tests/support/CpprestLeakSuppressions.h"

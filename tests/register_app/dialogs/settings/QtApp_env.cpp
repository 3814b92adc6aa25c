/*
 * Registers the Qt application environment during static initialisation, before main() starts.
 */
#include "tests/support/qt/QtTestKit.h"

static auto* const qtApp = testing::AddGlobalTestEnvironment(new testing_support::QtAppEnvironment);

// A private HOME and TMPDIR for the whole renderer test program.

#include "private_home_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::PrivateHomeEnvironment);

}  // namespace

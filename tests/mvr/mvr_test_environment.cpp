// A private HOME and TMPDIR for the whole test program, set before the
// settings store and the logger are first used, so no test reads or writes
// the user's files.

#include "private_home_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::PrivateHomeEnvironment);

}  // namespace

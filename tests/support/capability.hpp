// A test that needs what this machine lacks (root, a mount, strace, a
// locale) says so and is skipped, visibly. Where every capability is
// expected (CALLWRIGHT_REQUIRE_ALL=1, as CI sets it on the machine it set
// up, as root), the same test fails instead: a skip there would read as
// a pass for rows that never ran.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace callwright::testing {

inline bool everyCapabilityRequired() {
  const char* required = std::getenv("CALLWRIGHT_REQUIRE_ALL");
  return required != nullptr && std::strcmp(required, "1") == 0;
}

inline ::testing::TestPartResult::Type missingCapabilityResult() {
  return everyCapabilityRequired() ? ::testing::TestPartResult::kFatalFailure
                                   : ::testing::TestPartResult::kSkip;
}

}  // namespace callwright::testing

// Ends the test for want of a capability: a skip, or a failure where every
// capability is required. A statement, with `<< why` after it.
#define CALLWRIGHT_LACKS_CAPABILITY \
  return GTEST_MESSAGE_("", ::callwright::testing::missingCapabilityResult())

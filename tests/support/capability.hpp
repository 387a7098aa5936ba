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

// Whether the program was built with Linux's calls beyond POSIX. A test of
// what only they do is skipped, and says so, in a build without them (the
// POSIX check's build, which tests the fallbacks): the build chose it, so
// no machine could make it pass.
inline constexpr bool kLinuxExtras =
#ifdef CALLWRIGHT_LINUX_EXTRAS
    true;
#else
    false;
#endif

}  // namespace callwright::testing

// Ends the test where the build has no Linux extras. A statement, with
// `<< why` after it.
#define CALLWRIGHT_NEEDS_LINUX_EXTRAS       \
  if (!::callwright::testing::kLinuxExtras) \
  GTEST_SKIP() << "built without Linux's calls beyond POSIX: "

// Ends the test for want of a capability: a skip, or a failure where every
// capability is required. A statement, with `<< why` after it.
#define CALLWRIGHT_LACKS_CAPABILITY \
  return GTEST_MESSAGE_("", ::callwright::testing::missingCapabilityResult())

namespace callwright::testing {

// Put before a shell command that runs a system tool: Debian keeps mkfs.*
// in /usr/sbin, which is not on a normal user's PATH.
inline constexpr const char* kWithSystemTools = "PATH=\"$PATH:/usr/sbin:/sbin\" ";

}  // namespace callwright::testing

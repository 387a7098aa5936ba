// The rows that need a kernel setting other than the machine's own run in
// the tests' own VM (tests/support/vm/run: QEMU booting Debian's kernel,
// with this machine's files shared read-only), where they may change it:
// the machine the tests run on keeps its settings, whatever becomes of a
// test. Each run is this same test program, given those rows alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/capability.hpp"
#include "support/kernel_setting.hpp"

namespace callwright::testing {
namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

// This program, in the VM, with the runner's options and a test filter.
Outcome inTheVm(const std::string& options, const std::string& filter) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = std::string("'") + CALLWRIGHT_SOURCE_DIR +
                        "/tests/support/vm/run' --keep '" + CALLWRIGHT_SOURCE_DIR + "' --keep '" +
                        CALLWRIGHT_BUILD_DIR + "' " + options + " -- '" + self +
                        "' --gtest_filter='" + filter + "' 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.output.append(buffer, got);
  int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// How many tests gtest says passed, -1 if it never said.
int passed(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(R"(\[  PASSED  \] (\d+) tests?\.)"))) return -1;
  return std::stoi(match[1]);
}

struct Run {
  const char* who;
  std::string options;
  std::string filter;
  int tests;
};

// As root, the tests set each setting themselves; as a normal user, the VM
// has it set from the start.
const std::string kSymlinkRows = "Table/ScriptTargets.*the_kernel_*";
const std::string kCoreRows =
    kLinuxExtras
        ? "FaultMatrix.NoCoreFileKeepsThePassword:FaultMatrix.NoCoreReachesAPipedCoreHandler"
        : "FaultMatrix.NoCoreFileKeepsThePassword";

void expectRunsInTheVm(const Run& run) {
  if (inTheTestsOwnMachine()) GTEST_SKIP() << "this is the tests' own VM already";
  Outcome outcome = inTheVm(run.options, run.filter);
  if (outcome.status == 125)
    CALLWRIGHT_LACKS_CAPABILITY << "the tests' own VM cannot be started here:\n" << outcome.output;
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // Every row ran there, and none was skipped.
  EXPECT_EQ(passed(outcome.output), run.tests) << outcome.output;
  EXPECT_EQ(outcome.output.find("[  SKIPPED ]"), std::string::npos) << outcome.output;
}

TEST(KernelSettings, RowsRunAsRootInTheTestsOwnVm) {
  expectRunsInTheVm({"root", "", kSymlinkRows + ":" + kCoreRows, kLinuxExtras ? 8 : 7});
}

TEST(KernelSettings, RowsRunAsANormalUserInTheTestsOwnVm) {
  expectRunsInTheVm({"a normal user", "--user --sysctl kernel.core_pattern=core",
                     "FaultMatrix.NoCoreFileKeepsThePassword", 1});
}

}  // namespace
}  // namespace callwright::testing

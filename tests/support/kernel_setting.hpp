// A kernel setting (a file under /proc/sys) that a test needs. The tests
// never change the machine they run on: such a setting is the whole
// machine's, and a test killed before putting it back would leave it so.
// Where the machine has it as the test needs it, the test runs there; where
// not, the test runs in the tests' own VM (tests/support/vm/run, started by
// kernel_settings_test.cpp), where the setting is changed and put back
// afterwards, and here it is skipped, saying so.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace callwright::testing {

// Whether this process runs in the tests' own VM, whose first process
// leaves its mark at the root of a file tree that only the VM has.
inline bool inTheTestsOwnMachine() {
  const char* machine = std::getenv("CALLWRIGHT_TEST_MACHINE");
  return machine != nullptr && std::strcmp(machine, "1") == 0 &&
         ::access("/vm/the-tests-own-machine", F_OK) == 0;
}

class KernelSetting {
 public:
  KernelSetting() = default;
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  ~KernelSetting() {
    if (!path_.empty()) {
      std::ofstream out(path_);
      out << old_ << "\n";
    }
  }

  // Why the setting cannot be had here; empty when it is as asked. Only in
  // the tests' own VM is it ever changed.
  std::string set(const std::string& path, const std::string& value) {
    std::ifstream in(path);
    std::string now;
    if (!std::getline(in, now)) return path + " cannot be read";
    if (now == value) return "";
    if (!inTheTestsOwnMachine())
      return "needs " + path + " to be " + value + " (it is " + now +
             "), which the tests set only in their own VM, never on the machine they run on: " +
             "KernelSettings.* run this test there";
    std::ofstream out(path);
    if (!(out << value << "\n" << std::flush)) return path + " cannot be written in the VM";
    path_ = path;
    old_ = now;
    return "";
  }

 private:
  std::string path_;
  std::string old_;
};

}  // namespace callwright::testing

// Ends the test where a kernel setting is not as it needs: a skip on the
// machine the tests run on (the VM runs it instead), a capability missing
// in the VM. A statement, with the setting's answer after it.
#define CALLWRIGHT_NEEDS_KERNEL_SETTING(why)                        \
  if (std::string callwright_why = (why); callwright_why.empty()) { \
  } else if (!::callwright::testing::inTheTestsOwnMachine())        \
    GTEST_SKIP() << callwright_why;                                 \
  else                                                              \
    CALLWRIGHT_LACKS_CAPABILITY << callwright_why

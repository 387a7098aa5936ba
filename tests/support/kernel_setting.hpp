// A kernel setting (a file under /proc/sys) for one test, put back
// afterwards. The setting is the whole machine's: tests that run at once
// (ctest -j) take turns through one lock, held from the change until it is
// put back, and a test that reads a setting another may change takes the
// lock as well.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace callwright::testing {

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
    if (lock_ >= 0) ::close(lock_);
  }

  // Takes the lock that every test of kernel settings shares, for a test
  // that changes one (alone) or only relies on them as the machine has them
  // (beside others of its kind); why it cannot, or empty.
  std::string lock(bool changing = true) {
    if (lock_ >= 0) return "";
    // Opened for reading alone, and created only where it is missing: the
    // file may be another user's, in a sticky /tmp.
    const char* name = "/tmp/callwright-test-kernel-setting.lock";
    lock_ = ::open(name, O_RDONLY | O_CLOEXEC);
    if (lock_ < 0) lock_ = ::open(name, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ < 0 || ::flock(lock_, changing ? LOCK_EX : LOCK_SH) != 0)
      return "the settings' lock cannot be taken";
    return "";
  }

  // Why it cannot be set here; empty when it is.
  std::string set(const std::string& path, const std::string& value) {
    if (std::string why = lock(); !why.empty()) return why;
    std::ifstream in(path);
    if (!std::getline(in, old_)) return path + " cannot be read";
    std::ofstream out(path);
    if (!(out << value << "\n" << std::flush)) return path + " cannot be written here";
    path_ = path;
    return "";
  }

 private:
  int lock_ = -1;
  std::string path_;
  std::string old_;
};

}  // namespace callwright::testing

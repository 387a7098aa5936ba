// The run's memory, read from the outside: where the password lies while
// the interview goes on, and a run that has too little memory to finish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/capability.hpp"
#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

// One mapping of a process, from /proc/PID/smaps.
struct Mapping {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  bool readable = false;
  bool locked = false;  // VmFlags has "lo"
  std::string name;
};

std::vector<Mapping> mappingsOf(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "VmFlags:") {
      for (std::string flag; words >> flag;)
        if (flag == "lo" && !mappings.empty()) mappings.back().locked = true;
      continue;
    }
    std::size_t dash = first.find('-');
    if (dash == std::string::npos || first.back() == ':') continue;
    Mapping mapping;
    mapping.from = std::stoull(first.substr(0, dash), nullptr, 16);
    mapping.to = std::stoull(first.substr(dash + 1), nullptr, 16);
    std::string permissions, offset, device, inode;
    words >> permissions >> offset >> device >> inode;
    std::getline(words, mapping.name);
    mapping.readable = permissions[0] == 'r';
    mappings.push_back(mapping);
  }
  return mappings;
}

// Every place in the process's memory that holds `text`, with whether its
// page is locked.
std::vector<std::pair<std::uintptr_t, bool>> placesOf(pid_t pid, const std::string& text) {
  std::vector<std::pair<std::uintptr_t, bool>> places;
  int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (memory < 0) return places;
  for (const Mapping& mapping : mappingsOf(pid)) {
    if (!mapping.readable || mapping.name.find("[vvar]") != std::string::npos) continue;
    std::string bytes(mapping.to - mapping.from, '\0');
    ssize_t got = ::pread(memory, bytes.data(), bytes.size(), static_cast<off_t>(mapping.from));
    if (got <= 0) continue;
    bytes.resize(static_cast<std::size_t>(got));
    for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
      places.emplace_back(mapping.from + at, mapping.locked);
  }
  ::close(memory);
  return places;
}

// At question 5, with the password given at question 4, every copy of it
// in the program's memory lies in locked pages, which are never written to
// swap.
TEST(Memory, ThePasswordLiesOnlyInLockedPages) {
#ifdef CALLWRIGHT_SANITIZED
  GTEST_SKIP() << "a sanitizer build does not lock its memory (its shadow cannot be locked)";
#endif
  rlimit limit{};
  ::getrlimit(RLIMIT_MEMLOCK, &limit);
  if (::geteuid() != 0 && limit.rlim_cur != RLIM_INFINITY)
    CALLWRIGHT_LACKS_CAPABILITY << "this user may lock only " << limit.rlim_cur
                                << " bytes, less than the program's pages";
  TempDir dir;
  PtySession session({.directory = dir.path()});
  Answers answers;
  answers.Password = "Q7ZPW4XK2MNLV8RT";  // found nowhere else
  ASSERT_TRUE(reachFirstQuestion(session));
  for (int number = 1; number <= 4; ++number) answerQuestion(session, number, answers);
  ASSERT_TRUE(reachQuestion(session, 5));
  const auto places = placesOf(session.pid(), answers.Password);
  ASSERT_FALSE(places.empty()) << "the password was not found in the program's memory at all";
  for (const auto& [address, locked] : places)
    EXPECT_TRUE(locked) << "a copy of the password at 0x" << std::hex << address
                        << " is in a page that may be swapped";
  EXPECT_EQ(finishRun(session, answers, 5), 0);
}

// Out of memory in the middle of writing: an old script of nearly 1 MiB
// with two names is kept in memory while it is written in place, and the
// run is given too little room for it. A run-time error like any other:
// its message and sentence, the terminal given back, the old script whole.
TEST(Memory, ARunShortOfMemoryEndsWithARunTimeError) {
#ifdef CALLWRIGHT_SANITIZED
  GTEST_SKIP() << "a sanitizer build reserves terabytes of address space, which no limit allows";
#endif
  TempDir dir;
  const std::string old(1024 * 1024 - 100, 'o');
  writeFile(dir / "WILDCAT.SCR", old);
  ASSERT_EQ(::link((dir / "WILDCAT.SCR").c_str(), (dir / "OTHER.SCR").c_str()), 0);
  TempDir logs;
  LaunchOptions options{
      .directory = dir.path(), .captureStdout = true, .stderrFile = logs / "stderr"};
  PtySession session(options);
  ASSERT_TRUE(reachFirstQuestion(session));
  // As much address space as the interview has taken, and a little more:
  // not the megabyte the old script needs.
  std::ifstream status("/proc/" + std::to_string(session.pid()) + "/status");
  std::uint64_t size = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) size = std::stoull(line.substr(7)) * 1024;
  ASSERT_GT(size, 0u);
  rlimit limit{size + 256 * 1024, size + 256 * 1024};
  ASSERT_EQ(::prlimit(session.pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
  Answers answers;
  EXPECT_EQ(finishRun(session, answers, 1), 203);
  EXPECT_EQ(session.capturedStdout(), "Runtime error 203 at 0001:00CB.\r\n");
  EXPECT_EQ(readFile(logs / "stderr"),
            "callwright: the run ran out of memory (runtime error 203, heap overflow).\n");
  expectModesRestored(session);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), old);
  EXPECT_EQ(readFile(dir / "OTHER.SCR"), old);
}

}  // namespace
}  // namespace callwright::testing

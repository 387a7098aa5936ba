// A program in a pseudo-terminal, for timing what it sends back.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace callwright::bench {

using Clock = std::chrono::steady_clock;

class PtyProbe {
 public:
  // Starts argv[0] in a new 80x25 pseudo-terminal in `directory`.
  PtyProbe(const std::vector<std::string>& argv, const std::string& directory);
  ~PtyProbe();
  PtyProbe(const PtyProbe&) = delete;
  PtyProbe& operator=(const PtyProbe&) = delete;

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  void send(const std::string& bytes);
  // Sends all of the bytes as fast as the program takes them, reading what
  // it sends back meanwhile.
  void paste(const std::string& bytes);
  // Reads until `text` has arrived; false after the time-out.
  bool readUntil(const std::string& text, std::chrono::milliseconds timeout);
  // Reads until nothing arrives for `quiet`; returns when the last byte came.
  Clock::time_point readUntilQuiet(std::chrono::milliseconds quiet);
  // Waits for the first byte after now; returns when it came.
  Clock::time_point readSome();
  // Waits for the program to end; its resource usage.
  rusage finish();
  const std::string& output() const { return output_; }

 private:
  bool readOnce(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  Clock::time_point lastByte_;
  std::string output_;
};

}  // namespace callwright::bench

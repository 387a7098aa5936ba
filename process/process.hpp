// The process the program runs as, on whatever system: what it does with
// the signals that would end it, what a crash of it may keep, and holding
// those signals off while a file that must not be torn is being written.
// Both seams (the terminal's and the file's) rely on it; the run sequence
// sets it up first. Each system has its own file beside this one.
#pragma once

namespace callwright::process {

// Before anything else: nothing of the process's memory (which will hold
// the password) may reach a core file or another process, and the signals
// a parent may have set otherwise are as the run needs them (a file-size
// limit and a closed pipe show as errors of the call that met them).
void setUp();

// The signals that would end the run at once, held off until released
// (or the holder goes). Endings holds all but faults (a crash must still
// end the run); everything, all of them.
class HeldSignals {
 public:
  enum class Which { kEndings, kEverything };
  explicit HeldSignals(Which which = Which::kEndings) : which_(which) {}
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void hold();
  void release();

 private:
  // Where a system has no signals, only whether they are held is kept.
  [[maybe_unused]] Which which_;
  bool holding_ = false;
  // What the system keeps to let them go again (a saved mask).
  [[maybe_unused]] alignas(8) unsigned char saved_[128] = {};
};

}  // namespace callwright::process

// The signals a run on a POSIX system answers, and the stack of actions that
// give the terminal back on every way out, a crash included. The handlers
// only set flags and wake the terminal's wait; the terminal reads the flags.
#pragma once

namespace callwright::terminal::signals {

// An action that undoes one change to the terminal. Each must be
// async-signal-safe, since a crash handler runs them too.
using RestoreAction = void (*)();
// Pushed as each change is made; run in reverse. The stack has room for
// the few the terminal needs; false, and nothing pushed, once it is full.
[[nodiscard]] bool pushRestore(RestoreAction action);
// Runs them all, once: whoever comes first (the normal end or a crash).
void runRestoreActions();

// Installs the handlers, and unblocks the signals a parent may have
// blocked. False when the pipe that wakes the wait cannot be made.
bool install();

bool breakPressed();  // Ctrl-C, the PC's Ctrl-Break
void clearBreak();
int stopSignal();      // SIGTERM or SIGHUP, once it came; 0 before
bool takeResized();    // the window changed size since last asked
void noteResized();    // as if it had
bool takeContinued();  // the program was stopped and continued since last asked

// Readable whenever a handler ran; drained by drainWake().
int wakeFd();
void drainWake();

}  // namespace callwright::terminal::signals

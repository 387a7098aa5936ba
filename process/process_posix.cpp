// The process on a POSIX system: its memory locked, its core and
// dispositions, and a signal mask that holds the endings off.
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>

#if defined(CALLWRIGHT_LINUX_EXTRAS) && __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#ifdef PR_SET_DUMPABLE
#define CALLWRIGHT_NOT_DUMPABLE 1
#endif
#endif

#include <cstring>
#include <initializer_list>
#include <new>

#include "process/process.hpp"

namespace callwright::process {

static_assert(sizeof(sigset_t) <= 128, "a signal mask must fit where HeldSignals keeps it");

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Whether the process's pages are locked in memory now.
bool locked = false;

// Where the lock's limit would refuse more memory than it holds, the
// memory is still given: the pages are unlocked and the run goes on, as
// README says, rather than failing for want of locked memory.
void unlockAndRetry() {
  if (!locked) {
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
  }
  ::munlockall();
  locked = false;
}

// The stack the run will need, touched before the lock, so that the lock
// holds it and its growth never meets the limit.
[[gnu::noinline]] void touchStack() {
  volatile unsigned char room[256 * 1024];
  for (std::size_t at = 0; at < sizeof room; at += 4096) room[at] = 0;
}

// Locks every page of the process, now and to come. Where the kernel can,
// a page is locked when first touched rather than all at once: the lock
// otherwise faults in the whole of every library mapped, megabytes the run
// never reads, and that is most of the time it takes to start. A page that
// holds an answer has been touched, so it is locked just the same.
bool lockAll() {
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(MCL_ONFAULT)
  if (::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0) return true;
#endif
  return ::mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
}

}  // namespace
#endif

void setUp() {
  // The answers hold a password: their pages, and every page of the
  // process, stay in memory and are never written to swap, where the
  // system lets a process lock them (root, or a limit large enough).
  // (AddressSanitizer's shadow, terabytes of address space, cannot be
  // locked: a sanitizer build leaves this out.)
#if !defined(__SANITIZE_ADDRESS__)
  touchStack();
  locked = lockAll();
  if (locked) std::set_new_handler(unlockAndRetry);
#endif
  // The run holds a password: no core file may keep it.
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef CALLWRIGHT_NOT_DUMPABLE
  // A core piped to a handler ignores that limit; not dumpable, the
  // program gives a core to no one, and no other process of the user may
  // read its memory.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  // A closed pipe and a file-size limit show as errors of the call (EPIPE,
  // EFBIG: a disk write error), not as the end of the run.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void HeldSignals::hold() {
  if (holding_) return;
  sigset_t held;
  sigfillset(&held);
  if (which_ == Which::kEndings)
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
  sigset_t saved;
  holding_ = ::sigprocmask(SIG_BLOCK, &held, &saved) == 0;
  std::memcpy(saved_, &saved, sizeof saved);
}

void HeldSignals::release() {
  if (!holding_) return;
  holding_ = false;
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace callwright::process

// The interrupt vectors the program takes over while it runs: Ctrl-Break
// (int 1Bh, from the BIOS's keyboard handler), DOS's Ctrl-C (int 23h) and
// critical errors (int 24h, where DOS would ask "Abort, Retry, Fail?" over
// the screen). Each handler only notes what happened; the run acts on it
// at its next key read or screen write, or as the failed call's error.
#include <cstdint>

#include "dos/calls.hpp"

extern "C" {
// Written by the handlers through CS, which is the program's one segment.
volatile std::uint8_t callwright_break_flag = 0;
volatile std::uint16_t callwright_critical_code = 0xFFFF;
// The vectors as they were: offset, then segment, for 1Bh, 23h and 24h.
std::uint16_t callwright_old_vectors[6] = {};
void callwright_on_break();
void callwright_on_critical_error();
}

// int 1Bh and int 23h: the flag, and back to what was interrupted (for int
// 23h an IRET tells DOS to go on with the call).
//
// int 24h: DOS gives the error in DI's low byte and in AH whether Fail is
// allowed (bit 3). The answer is Fail (AL = 3): the call in progress fails
// with error 83 and the run ends with its number. Where Fail is not
// allowed DOS takes it as Abort and ends the program itself, putting back
// int 23h and 24h from the PSP but not int 1Bh: that one is put back here
// first, straight into the vector table (DOS may not be called from
// inside int 24h), with interrupts held for the two words and then as
// they were: a handler does not turn them on.
asm(R"(
  .section .text.callwright_vectors,"ax",@progbits
  .globl callwright_on_break
callwright_on_break:
  movb $1, %cs:callwright_break_flag
  iretw

  .globl callwright_on_critical_error
callwright_on_critical_error:
  movw %di, %cs:callwright_critical_code
  andw $0x00FF, %cs:callwright_critical_code
  testb $0x08, %ah
  jnz 1f
  pushw %ds
  pushw %ax
  xorw %ax, %ax
  movw %ax, %ds
  pushfw
  cli
  movw %cs:callwright_old_vectors, %ax
  movw %ax, 0x6C
  movw %cs:callwright_old_vectors+2, %ax
  movw %ax, 0x6E
  popfw
  popw %ax
  popw %ds
1:
  movb $3, %al
  iretw
)");

namespace callwright::dos {

namespace {

constexpr std::uint8_t kVectors[3] = {0x1B, 0x23, 0x24};
bool gHooked = false;

std::uint16_t codeSegment() {
  std::uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void getVector(std::uint8_t number, std::uint16_t& offset, std::uint16_t& segment) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x3500 | number);
  std::uint16_t bx;
  std::uint16_t es;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %[es]\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(bx), [es] "=r"(es)
      :
      : "memory", "cc");
  offset = bx;
  segment = es;
}

void setVector(std::uint8_t number, std::uint16_t offset, std::uint16_t segment) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x2500 | number);
  asm volatile(
      "pushw %%ds\n\t"
      "movw %[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "d"(offset), [segment] "r"(segment)
      : "memory", "cc");
}

void restoreVectors() {
  if (!gHooked) return;
  for (int i = 0; i < 3; ++i)
    setVector(kVectors[i], callwright_old_vectors[2 * i], callwright_old_vectors[2 * i + 1]);
  gHooked = false;
}

}  // namespace

void hookVectors() {
  if (gHooked) return;
  for (int i = 0; i < 3; ++i)
    getVector(kVectors[i], callwright_old_vectors[2 * i], callwright_old_vectors[2 * i + 1]);
  gHooked = true;
  const std::uint16_t segment = codeSegment();
  setVector(0x1B, offsetOf(reinterpret_cast<const void*>(&callwright_on_break)), segment);
  setVector(0x23, offsetOf(reinterpret_cast<const void*>(&callwright_on_break)), segment);
  setVector(0x24, offsetOf(reinterpret_cast<const void*>(&callwright_on_critical_error)), segment);
}

bool breakFlag() {
  return callwright_break_flag != 0;
}

// Read and cleared in one instruction: a Ctrl-Break between the two would
// otherwise be lost.
bool takeBreakFlag() {
  std::uint8_t was = 0;
  asm volatile("xchgb %0, %%cs:callwright_break_flag" : "+q"(was) : : "memory");
  return was != 0;
}

void setBreakFlag() {
  callwright_break_flag = 1;
}

int takeCriticalError() {
  std::uint16_t code = callwright_critical_code;
  callwright_critical_code = 0xFFFF;
  return code == 0xFFFF ? -1 : code;
}

void exit(int code) {
  restoreVectors();
  exitAtStart(code);
}

}  // namespace callwright::dos

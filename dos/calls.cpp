// DOS and BIOS calls through software interrupts. Each asm names every
// register the call takes or gives back; DS, ES and SS stay the program's.
#include "dos/calls.hpp"

namespace callwright::dos {

std::uint16_t offsetOf(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

bool dosCall(Registers& r) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return failed;
}

void videoCall(Registers& r) {
  asm volatile("int $0x10"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
               :
               : "memory", "cc");
}

void writeHandle(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    Registers r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(bytes.size() > 0x4000 ? 0x4000 : bytes.size());
    r.dx = offsetOf(bytes.data());
    if (dosCall(r) || r.ax == 0) return;  // nowhere to write it: nothing more to do
    bytes.remove_prefix(r.ax);
  }
}

void setVideoMode(std::uint8_t mode) {
  Registers r;
  r.ax = mode;
  videoCall(r);
}

bool isCdRom(std::uint8_t drive) {
  std::uint16_t ax = 0x150B;
  std::uint16_t bx = 0;
  std::uint16_t cx = drive;
  asm volatile("int $0x2f" : "+a"(ax), "+b"(bx), "+c"(cx) : : "dx", "memory", "cc");
  return bx == 0xADAD && ax != 0;
}

std::uint8_t currentDrive() {
  Registers r;
  r.ax = 0x1900;
  dosCall(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

std::uint8_t videoMode() {
  Registers r;
  r.ax = 0x0F00;
  videoCall(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

void setCursorShape(std::uint8_t top, std::uint8_t bottom) {
  Registers r;
  r.ax = 0x0100;
  r.cx = static_cast<std::uint16_t>(top << 8 | bottom);
  videoCall(r);
}

void setCursor(int column, int row) {
  Registers r;
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = static_cast<std::uint16_t>(row << 8 | column);
  videoCall(r);
}

void copyToVideo(const void* cells, std::uint16_t bytes) {
  std::uint16_t source = offsetOf(cells);
  std::uint16_t words = bytes / 2;
  std::uint16_t target = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "cld\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(source), "+D"(target), "+c"(words)
      : [segment] "r"(static_cast<std::uint16_t>(0xB800))
      : "memory");
}

bool keyReady() {
  bool none;
  std::uint16_t ax = 0x0100;
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
  return !none;
}

std::uint16_t readKeyWord() {
  std::uint16_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
  return ax;
}

std::uint32_t clockTicks() {
  // The BIOS's own count at 0040:006Ch, read with interrupts held so that
  // the timer cannot tick between its two halves. Not int 1Ah function
  // 00h: that clears the flag that tells DOS midnight has passed, and DOS's
  // date would stay a day behind.
  std::uint16_t low;
  std::uint16_t high;
  const std::uint16_t biosData = 0x0040;
  asm volatile(
      "push %%es\n\t"
      "mov %w2, %%es\n\t"
      "pushf\n\t"
      "cli\n\t"
      "mov %%es:0x6c, %w0\n\t"
      "mov %%es:0x6e, %w1\n\t"
      "popf\n\t"
      "pop %%es"
      : "=&r"(low), "=&r"(high)
      : "r"(biosData)
      : "memory", "cc");
  return static_cast<std::uint32_t>(high) << 16 | low;
}

void exitAtStart(int code) {
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (code & 0xFF))) : "memory");
  __builtin_unreachable();
}

void idle() {
  asm volatile("sti\n\thlt" : : : "memory");
}

}  // namespace callwright::dos

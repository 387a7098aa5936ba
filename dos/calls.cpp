// DOS and BIOS calls through software interrupts. Each asm names every
// register the call takes or gives back; DS, ES and SS stay the program's.
#include "dos/calls.hpp"

namespace callwright::dos {

std::uint16_t offsetOf(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

bool dosCall(Registers& r) {
  bool failed;
  // The carry flag is itself an output here, so "cc" is not in the clobber list. "memory" is,
  // because DOS may read or fill buffers the compiler sees only as 16-bit offsets.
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
    // The count must fit cx, so long text goes in pieces: 40000 bytes as 16384, 16384 and 7232.
    r.cx = static_cast<std::uint16_t>(bytes.size() > 0x4000 ? 0x4000 : bytes.size());
    r.dx = offsetOf(bytes.data());
    if (dosCall(r) || r.ax == 0) return;  // nowhere to write it: nothing more to do
    // ax holds the count DOS took, which can be less than asked; the rest goes in the next round.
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
  // Row in dh, column in dl: column 79, row 24 gives 0x184F.
  r.dx = static_cast<std::uint16_t>(row << 8 | column);
  videoCall(r);
}

void copyToVideo(const void* cells, std::uint16_t bytes) {
  std::uint16_t source = offsetOf(cells);
  std::uint16_t words = bytes / 2;
  std::uint16_t target = 0;
  // movsw writes through ES, so ES is borrowed for the video segment and put back: compiled code
  // and memcpy's movsb rely on it being the program's.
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

std::uint16_t allocateBlock(std::uint32_t bytes) {
  // A paragraph more than the bytes need: a block even for no bytes.
  const std::uint32_t paragraphs = bytes / 16 + 1;
  if (paragraphs > 0xFFFF) return 0;
  Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<std::uint16_t>(paragraphs);
  return dosCall(r) ? 0 : r.ax;
}

void freeBlock(std::uint16_t block) {
  std::uint16_t ax = 0x4900;
  asm volatile(
      "pushw %%es\n\t"
      "movw %[block], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax)
      : [block] "r"(block)
      : "memory", "cc");
}

namespace {

// `bytes` from `fromSegment`:`from` to `toSegment`:`to`.
void copyFar(std::uint16_t fromSegment, std::uint16_t from, std::uint16_t toSegment,
             std::uint16_t to, std::uint16_t bytes) {
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %[toSegment], %%es\n\t"
      "movw %[fromSegment], %%ds\n\t"
      "cld\n\t"
      "rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(from), "+D"(to), "+c"(bytes)
      : [fromSegment] "r"(fromSegment), [toSegment] "r"(toSegment)
      : "memory");
}

std::uint16_t programSegment() {
  std::uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The segment a byte `at` into the block starts; its offset there is below 16.
std::uint16_t segmentAt(std::uint16_t block, std::uint32_t at) {
  return static_cast<std::uint16_t>(block + (at >> 4));
}

}  // namespace

void copyToBlock(std::uint16_t block, std::uint32_t at, const void* from, std::uint16_t bytes) {
  copyFar(programSegment(), offsetOf(from), segmentAt(block, at), at & 15, bytes);
}

void copyFromBlock(std::uint16_t block, std::uint32_t at, void* into, std::uint16_t bytes) {
  copyFar(segmentAt(block, at), at & 15, programSegment(), offsetOf(into), bytes);
}

void clearBlock(std::uint16_t block, std::uint32_t bytes) {
  for (std::uint32_t at = 0; at < bytes; at += 0x8000) {
    std::uint16_t to = 0;
    std::uint16_t count = static_cast<std::uint16_t>(bytes - at > 0x8000 ? 0x8000 : bytes - at);
    asm volatile(
        "pushw %%es\n\t"
        "movw %[segment], %%es\n\t"
        "xorb %%al, %%al\n\t"
        "cld\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(to), "+c"(count)
        : [segment] "r"(segmentAt(block, at))
        : "ax", "memory");
  }
}

bool keyReady() {
  bool none;
  std::uint16_t ax = 0x0100;
  // The zero flag means no key; a waiting key stays queued for readKeyWord().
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
  // sti takes effect only after the following instruction, so no interrupt slips in before hlt and
  // leaves it waiting for another.
  asm volatile("sti\n\thlt" : : : "memory");
}

}  // namespace callwright::dos

// Where DOS starts the program (offset 0x100, with CS, DS, ES and SS all
// the PSP's segment). DOS may have given less than the whole segment (the
// EXE header asks for little more than the image), so before anything is
// pushed the stack moves to the top of what it gave, which the PSP's word
// at offset 2 ends: in one move, as an interrupt that came while SP held
// a part of the address would push into the image. Then the CPU is
// checked with 8086 instructions alone, before any 386 instruction runs;
// the stack pointer's upper half is cleared (the code addresses through
// ESP); where the memory is too little for a run, the run ends there,
// before anything is drawn; otherwise the zeroed data is cleared, the free
// memory between it and the stack is marked (bench/ reads how much of it
// the run used), the constructors run and the command tail is split into
// words.
#include "dos/start.hpp"

#include <cstdint>

#include "dos/calls.hpp"

// On an 8086 the flags' top four bits cannot be cleared; on a 286 in real
// mode they cannot be set.
asm(R"(
  .section .text.start,"ax",@progbits
  .globl _start
_start:
  movw 0x2, %bx
  movw %cs, %ax
  subw %ax, %bx
  cmpw $0x1000, %bx
  jae 1f
  movw %bx, %ax
  movb $4, %cl
  shlw %cl, %ax
  movw %ax, %sp
1:
  pushfw
  popw %dx
  movw %dx, %ax
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je 2f
  movw %dx, %ax
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %dx
  popfw
  testw $0xF000, %ax
  jz 2f
  movzwl %sp, %esp
  xorl %ebp, %ebp
  cld
  cmpw $0x1000, %bx
  jb 1f
  movw $0x1000, %bx
1:
  movw %bx, callwright_memory_paragraphs
  cmpw $__memory_needed_paragraphs, %bx
  jae 1f
  calll callwright_dos_short_of_memory
1:
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  movw %sp, %cx
  subw $64, %cx
  subw %di, %cx
  movb $0xA5, %al
  rep stosb
  calll callwright_dos_start
2:
  pushw %dx
  popfw
  movb $0x09, %ah
  movw $callwright_needs_386, %dx
  int $0x21
  movw $0x4C01, %ax
  int $0x21
callwright_needs_386:
  .ascii "Callwright needs a 386 or later.\r\n$"
)");

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
[[noreturn]] void callwright_dos_start();
}

namespace {

// The command tail: its length at PSP offset 80h, then the text, ending in
// CR. Words are split at blanks and tabs, as DOS's own programs do.
constexpr int kMostWords = 64;
char gTail[128];
char* gWords[kMostWords + 2];

int splitTail() {
  const auto* tail = reinterpret_cast<const volatile unsigned char*>(0x80);
  int length = tail[0];
  if (length > 126) length = 126;
  for (int i = 0; i < length; ++i) gTail[i] = static_cast<char>(tail[1 + i]);
  gTail[length] = '\0';
  static char kName[] = "CALLWRIT";
  int count = 0;
  gWords[count++] = kName;
  for (int i = 0; i < length && count <= kMostWords;) {
    while (i < length && (gTail[i] == ' ' || gTail[i] == '\t')) gTail[i++] = '\0';
    if (i >= length) break;
    gWords[count++] = &gTail[i];
    while (i < length && gTail[i] != ' ' && gTail[i] != '\t') ++i;
  }
  gWords[count] = nullptr;
  return count;
}

}  // namespace

void callwright_dos_start() {
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor)
    (*constructor)();
  int argc = splitTail();
  callwright::dos::exit(callwright_dos_main(argc, gWords));
}

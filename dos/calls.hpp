// The DOS and BIOS calls the program makes, each as a plain function: the
// seams' DOS files use these and nothing lower. The program is one
// segment, so every pointer is an offset in it (DS, ES and SS all hold the
// segment of the program's PSP).
#pragma once

#include <cstdint>
#include <string_view>

namespace callwright::dos {

// The registers a call takes and gives back.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
};

// The offset of something of the program's in its segment.
std::uint16_t offsetOf(const void* pointer);

// int 21h, DOS: true when it failed (carry set), with the error in ax.
bool dosCall(Registers& registers);
// int 10h, the video BIOS.
void videoCall(Registers& registers);

// Writes bytes to a DOS handle (1 standard output, 2 standard error) as
// far as it takes them.
void writeHandle(int handle, std::string_view bytes);

// The screen: text video memory at B800:0000, the cursor by int 10h.
void setVideoMode(std::uint8_t mode);
// The video mode the BIOS is in (int 10h function 0Fh): 7 on a monochrome
// adapter (MDA, Hercules), which shows nothing written to the colour one.
std::uint8_t videoMode();
void setCursorShape(std::uint8_t top, std::uint8_t bottom);
// 0-based, on page 0.
void setCursor(int column, int row);
// `bytes` bytes (an even number) to the start of text video memory, in
// one copy.
void copyToVideo(const void* cells, std::uint16_t bytes);

// A block of DOS's own memory, outside the program's segment (int 21h
// function 48h), of at least `bytes`: its segment, or 0 where DOS has no
// free block that large. Given back by freeBlock (function 49h).
std::uint16_t allocateBlock(std::uint32_t bytes);
void freeBlock(std::uint16_t block);
// Copies between the program's segment and a block, `at` bytes into the
// block; each of at most 64 KB less 16.
void copyToBlock(std::uint16_t block, std::uint32_t at, const void* from, std::uint16_t bytes);
void copyFromBlock(std::uint16_t block, std::uint32_t at, void* into, std::uint16_t bytes);
// Zeros over the block's first `bytes`.
void clearBlock(std::uint16_t block, std::uint32_t bytes);

// Whether the drive (0 for A:) is a CD-ROM, as MSCDEX knows it (int 2Fh
// function 150Bh); false where there is no MSCDEX.
bool isCdRom(std::uint8_t drive);
// The current drive (0 for A:).
std::uint8_t currentDrive();

// The keyboard, int 16h: whether a key waits, and the next key's word
// (scan code high, character low), waiting for one.
bool keyReady();
std::uint16_t readKeyWord();
// The BIOS clock's ticks since midnight (18.2 a second).
std::uint32_t clockTicks();
// Waits for the next interrupt (a key, a clock tick), as idle as the
// machine can be.
void idle();

// Ctrl-Break (int 1Bh) and DOS's Ctrl-C (int 23h) set the break flag, and
// critical errors (int 24h) are answered Fail, from hookVectors() until
// the program ends: exit() puts every vector back.
void hookVectors();
// Whether the break key was pressed since the flag was last taken; taking
// it clears it.
bool breakFlag();
bool takeBreakFlag();
void setBreakFlag();
// The critical error DOS met on the last call that failed with error 83
// (0 write-protected, 2 drive not ready, ... 12 general failure), taken
// once; -1 where there was none.
int takeCriticalError();

// Ends the program with `code` (0-255), every hooked vector put back.
[[noreturn]] void exit(int code);
// DOS's end of the program alone, with no vector to put back: before the
// zeroed data, which says what is hooked, is cleared (and as exit's last
// step).
[[noreturn]] void exitAtStart(int code);

}  // namespace callwright::dos

// What every terminal file follows, whatever the system: when a window is
// large enough and what the user is told when it is not, which glyphs a
// character set can show, which terminals erase with the background, and
// how a system's version number becomes the version on the status bar.
#pragma once

#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/machine.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"

namespace callwright::terminal {

// A window's size in character cells; 0 by 0 when the system cannot tell.
struct WindowSize {
  int columns = 0;
  int rows = 0;
};

// At least 80x25, or of unknown size (a line that reports none).
bool fitsTheScreen(WindowSize size);

// The sentences on standard error when the run cannot start.
std::string noTerminalSentence();
// A terminal on the standard streams but no controlling one, whose
// foreground the program that started this one does not hold (or, where
// `seesWhoWaits` is false, cannot be seen to hold).
std::string noControllingTerminalSentence(bool seesWhoWaits);
// For a terminal that says it cannot draw (TERM=dumb).
std::string dumbTerminalSentence();
std::string tooSmallSentence(WindowSize size);
std::string cannotSetUpSentence(std::string_view reason);
// Shown in place of the screen while the window is too small, at the start
// and during the run alike: what is needed, how to go on, how to leave.
std::string tooSmallNotice(WindowSize size);
// Asks an xterm-like terminal to grow to at least 80x25, keeping a larger
// dimension as it is (the window-size request, CSI 8 ; rows ; columns t).
std::string growRequest(WindowSize size);

// The character set of the current C locale, both ways. The names of UTF-8
// and of plain ASCII, and no name at all, give UTF-8 (today's terminals
// speak it); any other set is asked of the C library, glyph by glyph.
vt::CharacterSet characterSetForCodeset(std::string_view codeset);

// Whether a terminal of this TERM fills erased cells with the current
// background. Only families known to do so; any other erases are not used.
bool erasesWithBackground(const char* term);

// What the renderer may ask of a terminal of this TERM and COLORTERM: the
// Linux console takes a bright foreground as bold and keeps its own
// underline cursor; 24-bit colours where COLORTERM says the terminal takes
// them (but on the Linux console, whose palette is the VGA's already and
// which makes 24-bit colours its sixteen by a rule of its own).
vt::TerminalTraits terminalTraits(const vt::CharacterSet& characters, const char* term,
                                  const char* colourTerm);

// A release such as the kernel's as a version: "6.1.0-13-amd64" is 6.1.
console::OsVersion versionFromRelease(const char* release);

}  // namespace callwright::terminal

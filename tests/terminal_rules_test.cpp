// The rules every terminal file follows: the version from the kernel's
// release, the sentences and the notice, and whether erases fill with the
// background.
#include "terminal/terminal_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace callwright::terminal {
namespace {

// The first two dot-separated numbers become major and minor, and whatever follows them is
// dropped. A missing number reads as 0, so "4" gives 4.0 and an empty release 0.0. Each part stops
// at 255: "300.1999.2" gives 255.255.
TEST(TerminalRules, VersionFromTheKernelRelease) {
  struct Case {
    const char* release;
    int major;
    int minor;
  };
  const Case cases[] = {
      {"6.1.0-13-amd64", 6, 1}, {"6.18.44-fc-v4990", 6, 18},
      {"5.15.0", 5, 15},        {"4", 4, 0},
      {"300.1999.2", 255, 255}, {"", 0, 0},
      {"23.0.0", 23, 0},  // a macOS kernel
  };
  for (const Case& c : cases) {
    console::OsVersion version = versionFromRelease(c.release);
    EXPECT_EQ(version.major, c.major) << c.release;
    EXPECT_EQ(version.minor, c.minor) << c.release;
  }
}

TEST(TerminalRules, TheSentencesReadRightForEveryWindow) {
  const std::string start =
      "callwright needs a terminal of at least 80 columns by 25 rows; this one has ";
  struct Case {
    WindowSize size;
    std::string has;
  };
  // Columns and rows pick singular or plural separately, so the rows cover 1 in both places, in
  // each alone and in neither.
  const Case cases[] = {
      {{80, 24}, "80 columns by 24 rows."},
      {{1, 1}, "1 column by 1 row."},
      {{1, 25}, "1 column by 25 rows."},
      {{79, 1}, "79 columns by 1 row."},
  };
  for (const Case& c : cases) EXPECT_EQ(tooSmallSentence(c.size), start + c.has);
  // The 35 characters are exactly this opening; whatever the notice says after it is not checked
  // here.
  EXPECT_EQ(tooSmallNotice({40, 10}).substr(0, 35), "80x25 needed, this window is 40x10.");
  // The sequence carries rows before columns, the reverse of WindowSize. Each dimension is raised
  // to its minimum but never reduced: 120x10 asks for 25 rows and keeps 120 columns, 60x50 keeps
  // 50 rows and asks for 80 columns.
  EXPECT_EQ(growRequest({80, 24}), "\x1b[8;25;80t");
  EXPECT_EQ(growRequest({120, 10}), "\x1b[8;25;120t");
  EXPECT_EQ(growRequest({60, 50}), "\x1b[8;50;80t");
}

TEST(TerminalRules, ErasesFillWithTheBackgroundOnlyOnKnownTerminals) {
  for (const char* term : {"xterm", "xterm-256color", "linux", "rxvt-unicode", "alacritty"})
    EXPECT_TRUE(erasesWithBackground(term)) << term;
  // The "-256color" ending decides nothing: xterm-256color passes above while tmux-256color fails
  // here.
  for (const char* term : {"screen", "tmux-256color", "vt100", "dumb", ""})
    EXPECT_FALSE(erasesWithBackground(term)) << term;
  EXPECT_FALSE(erasesWithBackground(nullptr));
}

TEST(TerminalRules, WhatTheRendererAsksOfEachTerminal) {
  struct Case {
    const char* term;
    const char* colourTerm;
    bool trueColour;
    bool pcCursor;
  };
  // Only "truecolor" and "24bit" turn true colour on; an empty value or "yes" counts like an unset
  // one.
  const Case cases[] = {
      {"xterm-256color", nullptr, false, true},
      {"xterm-256color", "truecolor", true, true},
      {"alacritty", "truecolor", true, true},
      {"xterm-kitty", "truecolor", true, true},
      {"xterm-256color", "24bit", true, true},
      {"rxvt-unicode-256color", "", false, true},
      {"xterm-256color", "yes", false, true},
      {"tmux-256color", "truecolor", true, true},
      // The console's own cursor is the PC's underline, and its palette the VGA's.
      {"linux", nullptr, false, false},
      {"linux", "truecolor", false, false},
      {nullptr, nullptr, false, true},
  };
  for (const Case& c : cases) {
    vt::TerminalTraits traits = terminalTraits(vt::utf8CharacterSet(), c.term, c.colourTerm);
    const std::string name = std::string(c.term ? c.term : "(no TERM)") + " " +
                             (c.colourTerm ? c.colourTerm : "(no COLORTERM)");
    EXPECT_EQ(traits.trueColour, c.trueColour) << name;
    EXPECT_EQ(traits.pcCursor, c.pcCursor) << name;
    EXPECT_TRUE(traits.brightIsBold) << name;
    // Compared with the function itself, null included, so the trait and the rule cannot drift
    // apart.
    EXPECT_EQ(traits.erasesWithBackground, erasesWithBackground(c.term)) << name;
  }
}

}  // namespace
}  // namespace callwright::terminal

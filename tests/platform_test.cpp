// The facts the terminal layer reads from the system: the version from the
// kernel's release, the glyphs the locale can show, and whether erases
// fill with the background.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/terminal.hpp"

namespace callwright::console {
namespace {

TEST(Platform, VersionFromTheKernelRelease) {
  struct Case {
    const char* release;
    int major;
    int minor;
  };
  // A missing minor number reads as 0, so "4" gives 4.0, and a number above 255 is held at 255, so
  // "300.1999.2" gives 255.255.
  const Case cases[] = {
      {"6.1.0-13-amd64", 6, 1}, {"6.18.44-fc-v4990", 6, 18},
      {"5.15.0", 5, 15},        {"4", 4, 0},
      {"300.1999.2", 255, 255}, {"", 0, 0},
      {"23.0.0", 23, 0},  // a macOS kernel
  };
  for (const Case& c : cases) {
    OsVersion version = versionFromRelease(c.release);
    EXPECT_EQ(version.major, c.major) << c.release;
    EXPECT_EQ(version.minor, c.minor) << c.release;
  }
}

TEST(Platform, GlyphsForTheLocale) {
  struct Case {
    const char* lcAll;
    GlyphSet glyphs;
  };
  // Only a locale that names another character set gets ASCII; "C" and "POSIX" name none and still
  // get UTF-8.
  const Case cases[] = {
      {"C.UTF-8", GlyphSet::kUtf8},
      {"en_US.utf8", GlyphSet::kUtf8},
      {"C", GlyphSet::kUtf8},
      {"POSIX", GlyphSet::kUtf8},
      {"de_DE.ISO-8859-1", GlyphSet::kAscii},
      {"ru_RU.KOI8-R", GlyphSet::kAscii},
      {"fr_FR.ISO-8859-15@euro", GlyphSet::kAscii},
  };
  // LC_ALL outranks LC_CTYPE and LANG, so setting it alone decides each case.
  const char* saved = std::getenv("LC_ALL");
  // Copied now because setenv may invalidate the pointer getenv returned; afterwards saved is only
  // tested for null.
  std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    // EXPECT, not ASSERT, so a failing case still reaches the restore below.
    EXPECT_EQ(glyphSetForLocale(), c.glyphs) << c.lcAll;
  }
  if (saved) {
    ::setenv("LC_ALL", keep.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST(Platform, ErasesFillWithTheBackgroundOnlyOnKnownTerminals) {
  for (const char* term : {"xterm", "xterm-256color", "linux", "rxvt-unicode", "alacritty"})
    EXPECT_TRUE(erasesWithBackground(term)) << term;
  for (const char* term : {"screen", "tmux-256color", "vt100", "dumb", ""})
    EXPECT_FALSE(erasesWithBackground(term)) << term;
  // Null is what getenv returns when a variable such as TERM is unset.
  EXPECT_FALSE(erasesWithBackground(nullptr));
}

}  // namespace
}  // namespace callwright::console

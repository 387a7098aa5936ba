/*
 * Turns plain facts about the terminal (its window size, the locale's codeset, TERM and COLORTERM,
 * the system's release string) into decisions and texts, without reading or writing a terminal
 * itself. The POSIX device picks its refusal sentences here and builds its renderer from the
 * traits, which take in the character set chosen from the codeset. The one outside state used is
 * the C library's current locale, which the byte conversions consult.
 */
#include "terminal/terminal_rules.hpp"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "console/screen.hpp"
#include "vt/character_set.hpp"

namespace callwright::terminal {

namespace {

// Lets spellings of one codeset compare equal: "UTF-8" and "utf8" both give "utf8". Dots stay, so
// "ANSI_X3.4-1968" gives "ansix3.41968", the form compared against below.
std::string folded(std::string_view codeset) {
  std::string out;
  for (char c : codeset)
    if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One byte of the current locale's set as a character, where wide
// characters are Unicode (the C library says so by __STDC_ISO_10646__).
std::optional<char32_t> localeCharacter(unsigned char byte) {
#ifdef __STDC_ISO_10646__
  std::mbstate_t state{};
  wchar_t wide = 0;
  char narrow = static_cast<char>(byte);
  // Only a result of 1 counts. An invalid byte, or one that merely starts a longer sequence, gives
  // nothing, and so does byte 0, for which mbrtowc returns 0.
  if (std::mbrtowc(&wide, &narrow, 1, &state) != 1) return std::nullopt;
  return static_cast<char32_t>(wide);
#else
  (void)byte;
  return std::nullopt;
#endif
}

// A glyph in the current locale's set: one byte, or nothing if it has none.
std::optional<std::string> localeBytes(char32_t glyph) {
#ifdef __STDC_ISO_10646__
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
  // This also catches the error value, which is the largest size_t, before it could be used as a
  // length.
  if (length != 1) return std::nullopt;
  return std::string(bytes, length);
#else
  (void)glyph;
  return std::nullopt;
#endif
}

}  // namespace

bool fitsTheScreen(WindowSize size) {
  // A line that reports no size gives 0 by 0 and is let through. A single zero, as in 80 by 0,
  // still fails the test below.
  if (size.columns == 0 && size.rows == 0) return true;
  return size.columns >= console::kColumns && size.rows >= console::kRows;
}

std::string noTerminalSentence() {
  return "callwright needs a terminal to run in: start it from a terminal window of at least 80 "
         "columns by 25 rows.";
}

std::string noControllingTerminalSentence(bool seesWhoWaits) {
  std::string sentence =
      "callwright has a terminal but not as its controlling terminal, so another program may read "
      "the keys typed for it, the password's among them: start it in the terminal itself";
  return sentence +
         (seesWhoWaits ? ", or through a command that waits for it (su -c, setsid -w)." : ".");
}

std::string dumbTerminalSentence() {
  return "callwright cannot draw on a terminal that says it is dumb (TERM=dumb): run it in a "
         "terminal window of at least 80 columns by 25 rows (in Emacs, M-x term).";
}

namespace {

std::string counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string tooSmallSentence(WindowSize size) {
  return "callwright needs a terminal of at least 80 columns by 25 rows; this one has " +
         counted(size.columns, "column", "columns") + " by " + counted(size.rows, "row", "rows") +
         ".";
}

std::string cannotSetUpSentence(std::string_view reason) {
  return "callwright cannot set up the terminal: " + std::string(reason) + ".";
}

std::string tooSmallNotice(WindowSize size) {
  // Lines end in CR LF because raw mode turns output processing off: a bare LF would not go back
  // to the first column.
  return "80x25 needed, this window is " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows) +
         ".\r\n"
         "Drag the window's corner or use its menu to make it larger:\r\n"
         "Callwright goes on as soon as it fits. Ctrl-C leaves.";
}

std::string growRequest(WindowSize size) {
  // Rows come before columns in this sequence, and neither dimension is ever asked to shrink: 100
  // columns by 20 rows asks for 25 rows by 100 columns.
  return "\x1b[8;" + std::to_string(std::max(size.rows, console::kRows)) + ";" +
         std::to_string(std::max(size.columns, console::kColumns)) + "t";
}

vt::CharacterSet characterSetForCodeset(std::string_view codeset) {
  std::string name = folded(codeset);
  if (name.empty() || name == "utf8" || name == "ansix3.41968" || name == "usascii")
    return vt::utf8CharacterSet();
  // The converters follow the current locale, not the name passed in, so the two must agree.
  return vt::eightBitCharacterSet(localeCharacter, localeBytes);
}

bool erasesWithBackground(const char* term) {
  if (term == nullptr) return false;
  // Names match as prefixes, so "xterm-256color" counts as xterm. The hyphen in "st-" keeps other
  // names that begin with "st" out.
  for (const char* family : {"xterm", "rxvt", "linux", "vte", "gnome", "konsole", "alacritty",
                             "foot", "wezterm", "st-", "kitty"}) {
    if (std::strncmp(term, family, std::strlen(family)) == 0) return true;
  }
  return false;
}

vt::TerminalTraits terminalTraits(const vt::CharacterSet& characters, const char* term,
                                  const char* colourTerm) {
  vt::TerminalTraits traits{characters, erasesWithBackground(term)};
  const bool linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  traits.brightIsBold = true;  // 22 costs three bytes where it is needed, and harms nowhere
  traits.pcCursor = !linuxConsole;
  traits.erasesWithoutBold = linuxConsole;
  traits.trueColour =
      !linuxConsole && colourTerm != nullptr &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
  return traits;
}

console::OsVersion versionFromRelease(const char* release) {
  // Moves the caller's pointer past the digits it reads, so the minor number is looked for right
  // where the major one ended: "6.8.0-45" gives 6 and 8. With no digit it gives 0 and stays put.
  auto number = [](const char*& p) {
    long value = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      // Capping at every digit keeps a long run of digits from overflowing: "300" gives 255.
      if (value > 255) value = 255;
      any = true;
    }
    return any ? static_cast<int>(value) : 0;
  };
  const char* p = release;
  console::OsVersion version;
  version.major = number(p);
  if (*p == '.') {
    ++p;
    version.minor = number(p);
  }
  return version;
}

}  // namespace callwright::terminal

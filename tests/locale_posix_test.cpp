// The character set of a POSIX locale, both ways.
#include "terminal/locale_posix.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/capability.hpp"
#include "support/temp_dir.hpp"
#include "terminal/terminal_rules.hpp"
#include "vt/character_set.hpp"
#include "vt/key_decoder.hpp"
#include "vt/renderer.hpp"

namespace callwright::terminal {
namespace {

// Sets LC_ALL (and LOCPATH) for as long as it lives.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const std::string& lcAll, const std::string& locPath) {
    for (const char* name : {"LC_ALL", "LOCPATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("LC_ALL", lcAll.c_str(), 1);
    if (!locPath.empty()) ::setenv("LOCPATH", locPath.c_str(), 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The byte that a key decoder for this set stores for these typed bytes;
// -1 when it takes none.
int storedByte(const vt::CharacterSet& set, std::string_view typed) {
  vt::KeyDecoder decoder(set);
  decoder.feed(typed, vt::KeyDecoder::Millis{0});
  auto key = decoder.next(vt::KeyDecoder::Millis{1000});
  return key ? *key : -1;
}

// Builds a locale with localedef into the test's folder (once); false where
// it cannot be built here.
bool buildLocale(const testing::TempDir& locales, const std::string& locale,
                 const std::string& source, const std::string& charmap) {
  std::string path = (locales / locale).string();
  return std::filesystem::exists(path) || std::system(("localedef -i " + source + " -f " + charmap +
                                                       " '" + path + "' >/dev/null 2>&1")
                                                          .c_str()) == 0;
}

// What a terminal of a locale sends, and the code page 437 bytes stored.
struct TypedCase {
  const char* locale;
  const char* source;
  const char* charmap;
  std::string typed;
  std::string stored;
};

// The character set of each kind of locale, both ways: what a typed byte is
// stored as, and what is sent to show a cell. An ISO-8859-1 locale is built
// with localedef into a folder of the test's own.
TEST(TerminalRules, TheLocalesCharacterSetBothWays) {
  testing::TempDir locales;
  if (!buildLocale(locales, "de_DE.ISO-8859-1", "de_DE", "ISO-8859-1"))
    CALLWRIGHT_LACKS_CAPABILITY << "localedef could not build de_DE.ISO-8859-1 (Debian's locales)";

  struct Case {
    const char* lcAll;
    std::string typed;  // as the terminal sends it
    int stored;         // the code page 437 byte kept, -1 for none
    std::uint8_t cell;
    std::string sent;  // for that cell
  };
  const Case cases[] = {
      // UTF-8, and the C locale, which today's terminals speak as UTF-8.
      {"C.UTF-8", "\xC3\xA9", 130, 130, "\xC3\xA9"},
      {"C.UTF-8", "\xE9", -1, 201, "\xE2\x95\x94"},
      {"C", "\xC3\xA9", 130, 176, "\xE2\x96\x91"},
      {"POSIX", "\xC3\xA9", 130, 130, "\xC3\xA9"},
      // ISO-8859-1: its own letters one byte each, both ways; look-alikes
      // for the glyphs it lacks.
      {"de_DE.ISO-8859-1", "\xE9", 130, 130, "\xE9"},
      {"de_DE.ISO-8859-1", "\xFC", 129, 129, "\xFC"},
      {"de_DE.ISO-8859-1", "\xA0", 255, 255, "\xA0"},
      {"de_DE.ISO-8859-1", "\xC3\xA9", -1, 201, "+"},
      {"de_DE.ISO-8859-1", "\xBE", -1, 176, ":"},  // no 3/4 on the PC
      {"de_DE.ISO-8859-1", "a", 'a', 'a', "a"},
      // A locale that is not installed cannot be asked: plain ASCII.
      {"fr_FR.ISO-8859-15@euro", "\xE9", -1, 130, "e"},
      {"ru_RU.KOI8-R", "\xC1", -1, 205, "="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + ", cell " + std::to_string(c.cell));
    LocaleEnvironment environment(c.lcAll, locales.path().string());
    vt::CharacterSet set = characterSetForLocale();
    EXPECT_EQ(storedByte(set, c.typed), c.stored);
    EXPECT_EQ(set.shown[c.cell], c.sent);
  }
}

// Every code page 437 byte a key decoder for this set stores for these
// typed bytes, once the terminal has gone quiet.
std::string storedBytes(const vt::CharacterSet& set, std::string_view typed) {
  vt::KeyDecoder decoder(set);
  decoder.feed(typed, vt::KeyDecoder::Millis{0});
  std::string stored;
  while (auto key = decoder.next(vt::KeyDecoder::Millis{1000})) stored += static_cast<char>(*key);
  return stored;
}

// Sets of characters of one or more bytes: each character is stored whole
// or dropped whole, never its trail bytes as letters (Big5's trail byte of
// many characters is the backslash; GBK's is often a letter).
TEST(TerminalRules, CharactersOfSeveralBytesAreTakenWhole) {
  testing::TempDir locales;
  const TypedCase cases[] = {
      // a, three characters the PC lacks, alpha (224), b.
      {"zh_TW.BIG5", "zh_TW", "BIG5",
       "a\xB3\x5C\xA5\x5C\xBB\x5C\xA3\x5C"
       "b",
       "a\xE0"
       "b"},
      {"zh_CN.GBK", "zh_CN", "GBK",
       "a\x81\x40\x81\x41\xA6\xC1"
       "b",
       "a\xE0"
       "b"},
      {"ja_JP.EUC-JP", "ja_JP", "EUC-JP",
       "a\xB4\xC1\xA6\xC1"
       "b",
       "a\xE0"
       "b"},
      // A lead byte that the terminal leaves alone is dropped, and a byte
      // that begins no character too.
      {"zh_TW.BIG5", "zh_TW", "BIG5", "a\xB3", "a"},
      {"zh_CN.GBK", "zh_CN", "GBK",
       "\x80"
       "a\xFF"
       "b",
       "ab"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!buildLocale(locales, c.locale, c.source, c.charmap))
      CALLWRIGHT_LACKS_CAPABILITY << "localedef could not build " << c.locale
                                  << " (Debian's locales)";
    LocaleEnvironment environment(c.locale, locales.path().string());
    vt::CharacterSet set = characterSetForLocale();
    EXPECT_EQ(storedBytes(set, c.typed), c.stored);
    // Its glyphs are drawn one byte each, or as look-alikes.
    EXPECT_EQ(set.shown[201], "+");
  }
}

// Sets of single bytes whose 0x80-0x9F are characters (CP1251's letters,
// KOI8-R's box drawing): each is typed as a character, never taken for a C1
// control that would eat what follows; and none of those bytes is ever sent
// to show a cell, since most terminals read them as controls whatever the
// set says. Where the set has no character there (ISO-8859-1), the byte is
// still the C1 form of a sequence.
TEST(TerminalRules, EightBitSetsTakeTheirUpperHalfAsCharacters) {
  testing::TempDir locales;
  const TypedCase cases[] = {
      // "AB \u0452 CDEFG": the letter is not the PC's, so it is dropped alone.
      {"ru_RU.CP1251", "ru_RU", "CP1251", "AB \x90 CDEFG", "AB  CDEFG"},
      {"ru_RU.CP1251", "ru_RU", "CP1251",
       "a\x8F"
       "bc",
       "abc"},  // \u040F, not SS3
      // KOI8-R's 0x90 is the light shade the PC has as 176.
      {"ru_RU.KOI8-R", "ru_RU", "KOI8-R",
       "a\x90"
       "b",
       "a\xB0"
       "b"},
      {"ru_RU.KOI8-R", "ru_RU", "KOI8-R",
       "a\x9B"
       "Xb",
       "a\xF5"
       "Xb"},  // the PC's 245
      {"de_DE.ISO-8859-1", "de_DE", "ISO-8859-1",
       "a\x9B"
       "Ab",
       "ab"},  // CSI A: cursor up
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.typed);
    if (!buildLocale(locales, c.locale, c.source, c.charmap))
      CALLWRIGHT_LACKS_CAPABILITY << "localedef could not build " << c.locale
                                  << " (Debian's locales)";
    LocaleEnvironment environment(c.locale, locales.path().string());
    vt::CharacterSet set = characterSetForLocale();
    EXPECT_FALSE(set.utf8);
    EXPECT_EQ(storedBytes(set, c.typed), c.stored);
    // Where those bytes are characters, a terminal's 8-bit replies could
    // not be told from typing: the first frame asks for 7-bit ones.
    vt::Renderer renderer({set});
    EXPECT_EQ(renderer.frame(console::Screen{}).starts_with("\x1b F"),
              std::string_view(c.charmap) != "ISO-8859-1");
    for (int cell = 0; cell < 256; ++cell)
      for (char sent : set.shown[static_cast<std::size_t>(cell)]) {
        auto byte = static_cast<unsigned char>(sent);
        EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << "cell " << cell << " is sent as a C1 byte";
      }
  }
  LocaleEnvironment environment("ru_RU.KOI8-R", locales.path().string());
  EXPECT_EQ(characterSetForLocale().shown[176], ":");  // the backdrop, as a look-alike
}

}  // namespace
}  // namespace callwright::terminal

// The user's character set on a POSIX system: the locale that the
// environment names, its code set as the C library reports it.
#include "terminal/locale_posix.hpp"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "terminal/terminal_rules.hpp"
#include "vt/character_set.hpp"

namespace callwright::terminal {

namespace {

// A character of one or more bytes in the user's locale, which stays the
// program's own character type locale while such a set is in use.
int decodeInLocale(const char* bytes, std::size_t size, char32_t& character) {
#ifdef __STDC_ISO_10646__
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t length = std::mbrtowc(&wide, bytes, size, &state);
  if (length == static_cast<std::size_t>(-2)) return 0;
  if (length == static_cast<std::size_t>(-1) || length == 0 || length > MB_LEN_MAX) return -1;
  character = static_cast<char32_t>(wide);
  return static_cast<int>(length);
#else
  (void)bytes;
  (void)size;
  (void)character;
  return -1;
#endif
}

}  // namespace

vt::CharacterSet characterSetForLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  // No locale, or the C locale: today's terminals speak UTF-8.
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return vt::utf8CharacterSet();
  // The code set as the locale's name gives it, or the C library's answer
  // for a name without one ("de_DE").
  std::string locale = name;
  std::string codeset;
  if (auto dot = locale.find('.'); dot != std::string::npos)
    codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
  if (loaded && codeset.empty()) codeset = ::nl_langinfo(CODESET);
  if (!loaded && codeset.empty()) codeset = "UTF-8";
  // A locale that is not installed cannot be asked: the C library answers
  // in the C locale, which knows only ASCII.
  vt::CharacterSet set = characterSetForCodeset(codeset);
  if (loaded && !set.utf8 && MB_CUR_MAX > 1) {
    // Big5, GBK, EUC-JP and the like: characters of one byte or more,
    // decoded in the locale itself, which therefore stays in force.
    set.decodeMultibyte = decodeInLocale;
    return set;
  }
  std::setlocale(LC_CTYPE, "C");
  return set;
}

}  // namespace callwright::terminal

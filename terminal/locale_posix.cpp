// The user's character set on a POSIX system: the locale that the
// environment names, its code set as the C library reports it.
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/terminal_rules.hpp"

namespace callwright::terminal {

console::CharacterSet characterSetForLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  // No locale, or the C locale: today's terminals speak UTF-8.
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return console::utf8CharacterSet();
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
  console::CharacterSet set = characterSetForCodeset(codeset);
  std::setlocale(LC_CTYPE, "C");
  return set;
}

}  // namespace callwright::terminal

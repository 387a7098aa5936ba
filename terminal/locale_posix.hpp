// The user's character set on a POSIX system.
#pragma once

#include "console/cp437.hpp"

namespace callwright::terminal {

// The character set of the user's locale, as the environment names it.
console::CharacterSet characterSetForLocale();

}  // namespace callwright::terminal

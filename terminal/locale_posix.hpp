// The user's character set on a POSIX system.
#pragma once

#include "console/cp437.hpp"
#include "vt/character_set.hpp"

namespace callwright::terminal {

// The character set of the user's locale, as the environment names it.
vt::CharacterSet characterSetForLocale();

}  // namespace callwright::terminal

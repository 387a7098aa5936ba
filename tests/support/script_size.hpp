// The script's length with every answer empty: its fixed text with CR LF
// line ends, 3580 bytes. Each answer adds its own length once for each
// place the script uses it.
#pragma once

#include <cstddef>

namespace callwright::testing {

inline constexpr std::size_t kEmptyScriptBytes = 3580;

}  // namespace callwright::testing

// Windows error codes (GetLastError) as the run-time error numbers. Plain
// data, so the table of cases runs on every system.
#pragma once

#include <cstdint>

namespace callwright::file {

int dosErrorNumberForWindows(std::uint32_t code);

}  // namespace callwright::file

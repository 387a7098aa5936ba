// The account that the README walks through: Test User on the Maple Hill
// BBS, with the twelve answers typed as a user would, in lower case.
#pragma once

#include <array>
#include <string_view>

namespace callwright::scripted {

inline constexpr std::array<std::string_view, 12> kMapleHillTyped = {
    "Test User",  "Maple Hill", "maple", "secret", "c:\\qwk", "c:\\rep",
    "c:\\qmodem", "5551234",    "19200", "10",     "t",       "z"};

}  // namespace callwright::scripted

// What the runtime's own parts share: the end of a program that cannot go
// on (out of memory, a library check that failed).
#pragma once

#include <cstddef>

namespace callwright::dos {

// The ends of a program that cannot go on, defined by the program's main,
// which tells them as every system does: out of memory, and a check of the
// C++ library that failed.
[[noreturn]] void outOfMemory();
[[noreturn]] void libraryCheckFailed();

void* allocateOrEnd(std::size_t bytes);

}  // namespace callwright::dos

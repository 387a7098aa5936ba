// What the runtime's own parts share: the end of a program that cannot go
// on (out of memory, a library check that failed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace callwright::dos {

// The ends of a program that cannot go on, defined by the program's main,
// which tells them as every system does: out of memory, and a check of the
// C++ library that failed.
[[noreturn]] void outOfMemory();
[[noreturn]] void libraryCheckFailed();
// And the end of a start with less free memory than a run needs (bytes,
// as DOS counts them), before anything is drawn. It comes before the
// zeroed data is cleared, which may lie beyond the memory DOS gave, and
// before any vector is hooked: it may use its stack and the constant data
// alone, and ends with exitAtStart.
[[noreturn]] void tooLittleMemory(std::uint32_t had, std::uint32_t needed);

void* allocateOrEnd(std::size_t bytes);

}  // namespace callwright::dos

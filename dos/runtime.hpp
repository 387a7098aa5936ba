// What the runtime's own parts share: the end of a program that cannot go
// on (out of memory, a library check that failed).
#pragma once

#include <cstddef>
#include <string_view>

namespace callwright::dos {

// "Runtime error NNN at 0000:0000." on standard output, the sentence on
// standard error, and the exit code NNN, every vector put back.
[[noreturn]] void endProgram(int number, std::string_view sentence);

void* allocateOrEnd(std::size_t bytes);

}  // namespace callwright::dos

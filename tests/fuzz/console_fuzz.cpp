// Arbitrary terminal bytes from a UTF-8 terminal through the key decoder
// and the line editor onto the cell screen, with the invariants of
// console_check.hpp. The first byte says which lines are masked.
#include "fuzz/console_check.hpp"
#include "vt/character_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace callwright;
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzing::readLines(fuzzing::decodedKeys(vt::utf8CharacterSet(), bytes), data[0]);
  return 0;
}

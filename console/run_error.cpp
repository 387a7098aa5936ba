/*
 * Formats run-time errors and throws them as RunEnded, so checkIo returns only when the error
 * number is 0.
 */
#include "console/run_error.hpp"

#include <cstdio>

namespace callwright::console {

std::string runtimeErrorMessage(int errorNumber, IoSite site) {
  char text[48];
  // Error 5 at kCreateScriptSite reads "Runtime error 005 at 0001:0042."
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", errorNumber,
                static_cast<unsigned>(site.segment), static_cast<unsigned>(site.offset));
  return text;
}

void checkIo(int errorNumber, IoSite site) {
  if (errorNumber != 0) throw RunEnded(errorNumber, runtimeErrorMessage(errorNumber, site));
}

}  // namespace callwright::console

#include "support/core_run.hpp"

#include "app/program.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

const Typed kWorkedExampleTyped = {"Test User", "Maple Hill", "maple",   "secret",
                                   "c:\\qwk",   "c:\\rep",    "c:\\qmodem", "5551234",
                                   "19200",     "10",         "t",       "z"};

CoreRun runCore(const Typed& typed, console::OsVersion version, console::Date date) {
  TempDir dir;
  FakePlatform platform;
  platform.version_ = version;
  platform.date_ = date;
  std::string keys = "\r";
  for (const std::string& line : typed) keys += line + "\r";
  keys += "\r\r";
  platform.typeKeys(keys);
  console::Console console(platform);
  runProgram(console, dir.path());
  return {platform.waits_, platform.lineEnds_, console.screen(), readFile(dir / "WILDCAT.SCR")};
}

}  // namespace callwright::testing

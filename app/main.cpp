#include <csignal>
#include <cstdio>

#include "app/records.hpp"
#include "console/run_error.hpp"
#include "script/script_writer.hpp"

int main() {
  // A file-size limit must show as a disk write error, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    callwright::Answers answers;
    callwright::script::writeScript(answers);
  } catch (const callwright::console::RunEnded& end) {
    std::fputs(end.message().c_str(), stdout);
    return end.exitCode();
  }
  return 0;
}

#include "support/run_helpers.hpp"

namespace callwright::testing {

int completeRun(PtySession& session, const Answers&) { return session.waitForExit(); }

std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> result;
  for (const std::string& name : dir.names()) {
    auto path = dir / name;
    result[name] = std::filesystem::is_directory(path) ? "<dir>" : readFile(path);
  }
  return result;
}

}  // namespace callwright::testing

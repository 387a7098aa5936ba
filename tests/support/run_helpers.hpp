// Drives whole runs of the binary as a user would.
#pragma once

#include <map>
#include <string>

#include "app/records.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

// Answers every question and wait of a run with the given answers, then
// returns the exit code (or -1 if the run did not end).
int completeRun(PtySession& session, const Answers& answers);

// Every name in the directory with its content ("<dir>" for directories).
std::map<std::string, std::string> snapshot(const TempDir& dir);

}  // namespace callwright::testing

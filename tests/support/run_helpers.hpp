// Drives whole runs of the binary as a user would.
#pragma once

#include <map>
#include <string>

#include "records/records.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

// Answers every question and wait of a run with the given answers, then
// returns the exit code (or -1 if the run did not end). Stops early, with
// the exit code, when the program ends on the way.
int completeRun(PtySession& session, const Answers& answers);

// Answers questions fromQuestion to 12 and the two waits after them.
int finishRun(PtySession& session, const Answers& answers, int fromQuestion);

// Each waits until the screen shows that point of the run; false if the
// program ended or the time ran out first.
bool reachWelcomeWait(PtySession& session);
bool reachQuestion(PtySession& session, int number);  // 1 to 12
bool reachInterviewEnd(PtySession& session);
// Past the welcome screen to the first question.
bool reachFirstQuestion(PtySession& session);
bool reachCompletionWait(PtySession& session);
// Types the answer to question `number` and Enter.
void answerQuestion(PtySession& session, int number, const Answers& answers);

// The terminal's modes are as the program found them (every flag and
// control character); ...Restored also asks for a visible cursor.
void expectModesAsFound(const PtySession& session);
void expectModesRestored(const PtySession& session);

// What a shell command prints on standard output.
std::string commandOutput(const std::string& command);

// Code page 437 bytes as the UTF-8 a terminal sends for them.
std::string typedForm(const std::string& cp437);

// Every name in the directory with its content ("<dir>" for directories).
std::map<std::string, std::string> snapshot(const TempDir& dir);

}  // namespace callwright::testing

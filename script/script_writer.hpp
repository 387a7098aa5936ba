// Writes "WILDCAT.SCR" from the answers.
#pragma once

#include <string>
#include <string_view>

#include "records/records.hpp"

namespace callwright::script {

inline constexpr std::string_view kScriptFileName = "WILDCAT.SCR";

// Creates the script in `directory` (the current directory in a run) from
// the answers: 24 header lines, then the 105 lines of the call procedure.
//
// The script goes into the file that the name stands for, through any
// links the user's own; a link that another user made in a shared folder,
// a file that another user owns, a folder or anything but a regular file
// is refused before a byte is written. Where renaming a new file over the
// old one keeps what the file is, the script goes into a new file beside
// it and takes its place once complete and on the disk, so a failed run
// never costs the user the script they had. Otherwise (more names than
// one, a folder this user may not change, an access list that cannot be
// copied, no room for a second copy) it is written in place, once its
// whole length is sure to fit. Each failure ends the run with the
// run-time error message of its operation.
void writeScript(const Answers& answers, const std::string& directory = ".");

}  // namespace callwright::script

// Writes "WILDCAT.SCR" from the answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "file/file.hpp"
#include "records/records.hpp"

namespace callwright::script {

inline constexpr std::string_view kScriptFileName = "WILDCAT.SCR";

// The new script while it is being written, to the file that the name
// stands for (through any links). Where renaming a new file over it keeps
// what the file is, the script goes into a new file beside it and takes
// its place once complete and on the disk, so a failed run never costs the
// user the script they had. Otherwise (more names than one, another owner,
// a folder this user may not change, no room for a second copy) it is
// written in place, once its whole length is sure to fit. Each failure
// ends the run with the run-time error message of its operation.
class ScriptFile {
 public:
  ScriptFile(const std::filesystem::path& directory, std::uint64_t length);

  // Writes all of the bytes; returns 0 or the run-time error number.
  int write(std::string_view bytes) { return file_.write(bytes); }

  // Flushes the file to the disk and puts it in place.
  void commit();

 private:
  bool openBeside(const file::Target& target, std::uint64_t length);
  void openInPlace(const file::Target& target, std::uint64_t length);

  file::File file_;
};

// Creates the script in `directory` (the current directory in a run) from the
// answers: 24 header lines, then the 105 lines of the call procedure.
void writeScript(const Answers& answers, const std::filesystem::path& directory = ".");
void writeScriptHeader(ScriptFile& file, const Answers& answers);
void writeCallProcedure(ScriptFile& file, const Answers& answers);
// Writes the text and CR LF; a failed write ends the run at once.
void writeScriptLine(ScriptFile& file, std::string_view text);

// The script's length in bytes for these answers.
std::uint64_t scriptLength(const Answers& answers);

}  // namespace callwright::script

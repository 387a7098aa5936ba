// Writes "WILDCAT.SCR" from the answers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/records.hpp"

namespace callwright::script {

inline constexpr std::string_view kScriptFileName = "WILDCAT.SCR";

// The new script while it is being written. It goes into a temporary file
// beside "WILDCAT.SCR" and replaces that file only once it is complete and on
// the disk, so a failed run never costs the user the script they had. If the
// file is dropped before commit(), the temporary file is removed.
class ScriptFile {
 public:
  // Creates the temporary file (mode 0600: the script holds a password).
  // Fails as the create would when an existing "WILDCAT.SCR" could not be
  // overwritten by this user.
  explicit ScriptFile(const std::filesystem::path& directory);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Writes all of the bytes; returns 0 or the run-time error number.
  int write(std::string_view bytes);

  // Flushes the file to the disk and moves it over "WILDCAT.SCR".
  void commit();

 private:
  std::filesystem::path directory_;
  std::string temporaryPath_;
  int fd_ = -1;
};

// Creates the script in `directory` (the current directory in a run) from the
// answers: 24 header lines, then the 105 lines of the call procedure.
void writeScript(const Answers& answers, const std::filesystem::path& directory = ".");
void writeScriptHeader(ScriptFile& file, const Answers& answers);
void writeCallProcedure(ScriptFile& file, const Answers& answers);
// Writes the text and CR LF; a failed write ends the run at once.
void writeScriptLine(ScriptFile& file, std::string_view text);

}  // namespace callwright::script

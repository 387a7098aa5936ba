#include "script/script_writer.hpp"

#include <cstdint>
#include <string>

#include "console/run_error.hpp"
#include "file/file.hpp"
#include "script/script_lines.hpp"

namespace callwright::script {

namespace {

using console::checkIo;
using console::IoSite;

// The script while it is being made: its lines are gathered whole, then
// go to the disk in one write, once room for all of them is sure.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& directory);
  void append(std::string_view bytes) { bytes_ += bytes; }
  // Reserves room, writes, flushes and puts the file in place.
  void commit();

 private:
  void check(int errorNumber, IoSite site) const {
    checkIo(errorNumber, site, what_, file::failureWords());
  }
  void openInPlace();

  std::string what_;
  file::Target target_;
  file::File file_;
  bool beside_ = false;
  std::string bytes_;
};

ScriptFile::ScriptFile(const std::string& directory)
    : what_(std::string(kScriptFileName) + " could not be written") {
  check(file::inspect(directory + "/" + std::string(kScriptFileName), target_),
        console::kCreateScriptSite);
  // What may not be handed the password, or a file this user may not
  // write, is refused before anything is written, just as creating the
  // file over it would be.
  if (target_.refusal != file::Refusal::kNone)
    checkIo(file::kFileAccessDenied, console::kCreateScriptSite, what_,
            file::refusalWords(target_.refusal));
  if (target_.exists && !target_.writable)
    check(file::kFileAccessDenied, console::kCreateScriptSite);
  if (target_.replaceable) {
    int error = file_.createBeside(target_);
    beside_ = error == 0;
    // An old file that cannot be matched by a new one is written in place.
    if (error != 0 && !target_.exists) check(error, console::kCreateScriptSite);
  }
  if (!beside_) openInPlace();
}

// The old file itself, in place of a new one beside it.
void ScriptFile::openInPlace() {
  beside_ = false;
  check(file_.openInPlace(target_), console::kCreateScriptSite);
}

void ScriptFile::commit() {
  int error = file_.reserve(bytes_.size());
  // No room for a second copy: the old file's own room may be enough.
  if (beside_ && error == file::kDiskWriteError && target_.exists) {
    openInPlace();
    error = file_.reserve(bytes_.size());
  }
  // Room for the whole script first, so that a full disk or a file-size
  // limit fails before one byte of the old script changes.
  check(error, console::kReserveScriptSite);
  check(file_.write(bytes_), console::kWriteScriptLineSite);
  check(file_.flush(), console::kCloseScriptSite);
  check(file_.putInPlace(), console::kReplaceScriptSite);
}

// The text and CR LF, onto the script.
void writeScriptLine(ScriptFile& file, std::string_view text) {
  file.append(text);
  file.append("\r\n");
}

void writeLines(ScriptFile& file, const auto& lines, const Answers& answers) {
  for (const ScriptLine& line : lines) writeScriptLine(file, expand(line, answers));
}

void writeScriptHeader(ScriptFile& file, const Answers& answers) {
  writeLines(file, kHeaderLines, answers);
}

void writeCallProcedure(ScriptFile& file, const Answers& answers) {
  writeLines(file, kCallProcedureLines, answers);
}

}  // namespace

void writeScript(const Answers& answers, const std::string& directory) {
  ScriptFile file(directory);
  writeScriptHeader(file, answers);
  writeCallProcedure(file, answers);
  file.commit();
}

}  // namespace callwright::script

#include "script/script_writer.hpp"

#include <cstdint>
#include <string>

#include "errors/run_error.hpp"
#include "file/file.hpp"
#include "script/script_lines.hpp"

namespace callwright::script {

namespace {

using errors::checkIo;
using errors::IoSite;

// The script while it is being made: its lines are gathered whole, then
// go to the disk in one write, once room for all of them is sure.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& directory);
  // Room for the whole script at once: grown line by line, the text would
  // be copied as it doubles, and on DOS the heap has room for the script
  // but not for two copies of it.
  void expect(std::size_t bytes) { bytes_.reserve(bytes); }
  void append(std::string_view bytes) { bytes_ += bytes; }
  // Reserves room, writes, flushes and puts the file in place.
  void commit();

 private:
  void check(const file::Result& result, IoSite site) const {
    checkIo(result.number, site, what_, result.words);
  }
  void openInPlace();

  std::string what_;
  file::File file_;
  bool beside_ = false;
  std::string bytes_;
};

// What the sentence says could not be written: the name, and where links
// led it, the file itself.
std::string whatFor(const file::Target& target) {
  std::string what(kScriptFileName);
  if (target.throughLinks && !target.path.empty()) what += " (" + target.path + ")";
  return what + " could not be written";
}

ScriptFile::ScriptFile(const std::string& directory) {
  file::Result inspected = file_.inspect(directory + "/" + std::string(kScriptFileName));
  const file::Target& target = file_.target();
  what_ = whatFor(target);
  check(inspected, errors::kCreateScriptSite);
  // What may not be handed the password is refused before anything is
  // written, as a file this user may not write is by inspect itself.
  if (target.refusal != file::Refusal::kNone)
    check(file::refused(target.refusal), errors::kCreateScriptSite);
  if (target.replaceable) {
    // The first line is the script's own: only what a run of this program
    // left is taken for its copy.
    file_.removeStaleCopies(kHeaderLines[0].before);
    file::Result created = file_.createBeside();
    beside_ = !created.failed();
    // An old file that cannot be matched by a new one is written in place.
    if (created.failed() && !target.exists) check(created, errors::kCreateScriptSite);
  }
  if (!beside_) openInPlace();
}

// The old file itself, in place of a new one beside it.
void ScriptFile::openInPlace() {
  beside_ = false;
  check(file_.openInPlace(), errors::kCreateScriptSite);
}

void ScriptFile::commit() {
  file::Result result = file_.reserve(bytes_.size());
  // No room for a second copy: the old file's own room may be enough.
  if (beside_ && result.number == file::kDiskWriteError && file_.target().exists) {
    openInPlace();
    result = file_.reserve(bytes_.size());
  }
  // Room for the whole script first, so that a full disk or a file-size
  // limit fails before one byte of the old script changes.
  check(result, errors::kReserveScriptSite);
  check(file_.write(bytes_), errors::kWriteScriptSite);
  check(file_.flush(), errors::kCloseScriptSite);
  check(file_.putInPlace(), errors::kReplaceScriptSite);
}

// The text and CR LF, onto the script.
void writeScriptLine(ScriptFile& file, std::string_view text) {
  file.append(text);
  file.append("\r\n");
}

void writeLines(ScriptFile& file, const auto& lines, const Answers& answers) {
  for (const ScriptLine& line : lines) writeScriptLine(file, expand(line, answers));
}

// The script's length in bytes, CR LF included.
std::size_t scriptBytes(const Answers& answers) {
  std::size_t bytes = 0;
  for (const ScriptLine& line : kHeaderLines) bytes += expandedSize(line, answers) + 2;
  for (const ScriptLine& line : kCallProcedureLines) bytes += expandedSize(line, answers) + 2;
  return bytes;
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
  file.expect(scriptBytes(answers));
  writeScriptHeader(file, answers);
  writeCallProcedure(file, answers);
  file.commit();
}

}  // namespace callwright::script

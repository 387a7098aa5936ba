#include "script/script_writer.hpp"

#include <string>

#include "console/run_error.hpp"
#include "script/script_lines.hpp"

namespace callwright::script {

using console::checkIo;

namespace {

void writeLines(ScriptFile& file, const auto& lines, const Answers& answers) {
  for (const ScriptLine& line : lines) writeScriptLine(file, lineText(line, answers));
}

std::uint64_t linesLength(const auto& lines, const Answers& answers) {
  std::uint64_t length = 0;
  for (const ScriptLine& line : lines) length += lineText(line, answers).size() + 2;
  return length;
}

}  // namespace

ScriptFile::ScriptFile(const std::filesystem::path& directory, std::uint64_t length) {
  file::Target target;
  checkIo(file::inspect(directory / kScriptFileName, target), console::kCreateScriptSite);
  // A directory, or a file this user may not write, is refused before
  // anything is written, just as creating the file over it would be.
  if (target.isDirectory || (target.exists && !target.writable))
    checkIo(file::kFileAccessDenied, console::kCreateScriptSite);
  if (target.replaceable && openBeside(target, length)) return;
  openInPlace(target, length);
}

// True when the new file is made beside the target with room for the whole
// script; false when the target exists and is better written in place.
bool ScriptFile::openBeside(const file::Target& target, std::uint64_t length) {
  int error = file_.createBeside(target);
  if (error != 0 && target.exists) return false;
  checkIo(error, console::kCreateScriptSite);
  error = file_.reserve(length);
  // No room for a second copy: the old file's own room may be enough.
  if (error == file::kDiskWriteError && target.exists) {
    file_.discard();
    return false;
  }
  checkIo(error, console::kReserveScriptSite);
  return true;
}

void ScriptFile::openInPlace(const file::Target& target, std::uint64_t length) {
  checkIo(file_.openInPlace(target), console::kCreateScriptSite);
  // Room for the whole script first, so that a full disk or a file-size
  // limit fails before one byte of the old script changes.
  checkIo(file_.reserve(length), console::kReserveScriptSite);
}

void ScriptFile::commit() {
  checkIo(file_.flush(), console::kCloseScriptSite);
  checkIo(file_.putInPlace(), console::kReplaceScriptSite);
}

void writeScriptLine(ScriptFile& file, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  checkIo(file.write(line), console::kWriteScriptLineSite);
}

void writeScriptHeader(ScriptFile& file, const Answers& answers) {
  writeLines(file, kHeaderLines, answers);
}

void writeCallProcedure(ScriptFile& file, const Answers& answers) {
  writeLines(file, kCallProcedureLines, answers);
}

std::uint64_t scriptLength(const Answers& answers) {
  return linesLength(kHeaderLines, answers) + linesLength(kCallProcedureLines, answers);
}

void writeScript(const Answers& answers, const std::filesystem::path& directory) {
  ScriptFile file(directory, scriptLength(answers));
  writeScriptHeader(file, answers);
  writeCallProcedure(file, answers);
  file.commit();
}

}  // namespace callwright::script

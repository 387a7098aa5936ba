#include "script/script_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "console/run_error.hpp"
#include "script/script_lines.hpp"

namespace callwright::script {

using console::checkIo;
using console::dosErrorNumber;

namespace {

// The error number that creating "WILDCAT.SCR" over what stands there now
// would give: a directory, or a file this user may not write, is refused
// before anything is written, just as the plain create would refuse it.
int replaceableError(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : dosErrorNumber(errno);
  if (S_ISDIR(info.st_mode)) return dosErrorNumber(EISDIR);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return dosErrorNumber(errno);
  return 0;
}

int syncDirectory(const std::filesystem::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

void writeLines(ScriptFile& file, const auto& lines, const Answers& answers) {
  for (const ScriptLine& line : lines) writeScriptLine(file, lineText(line, answers));
}

}  // namespace

ScriptFile::ScriptFile(const std::filesystem::path& directory) : directory_(directory) {
  checkIo(replaceableError(directory_ / kScriptFileName), console::kCreateScriptSite);
  std::string pattern = (directory_ / ".WILDCAT.SCR.XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  checkIo(fd_ < 0 ? dosErrorNumber(errno) : 0, console::kCreateScriptSite);
  temporaryPath_ = name.data();
  // mkostemp's mode passes through the umask; the script holds a password,
  // so make it exactly owner read and write.
  checkIo(::fchmod(fd_, 0600) == 0 ? 0 : dosErrorNumber(errno), console::kCreateScriptSite);
}

ScriptFile::~ScriptFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

int ScriptFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return dosErrorNumber(errno);
    // A write that stores fewer bytes than given is a disk write error,
    // whatever the reason (full disk, file-size limit).
    if (written == 0) return console::kDiskWriteError;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void ScriptFile::commit() {
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  checkIo(error == 0 ? 0 : dosErrorNumber(error), console::kCloseScriptSite);
  std::string target = (directory_ / kScriptFileName).string();
  checkIo(::rename(temporaryPath_.c_str(), target.c_str()) == 0 ? 0 : dosErrorNumber(errno),
          console::kReplaceScriptSite);
  temporaryPath_.clear();
  // The new name is in place; a failure to flush the directory cannot take
  // it back, so it is not reported.
  syncDirectory(directory_);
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

void writeScript(const Answers& answers, const std::filesystem::path& directory) {
  ScriptFile file(directory);
  writeScriptHeader(file, answers);
  writeCallProcedure(file, answers);
  file.commit();
}

}  // namespace callwright::script

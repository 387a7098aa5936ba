// The seam to the system's file calls, as the script writer needs them:
// find what a name stands for, make a new file beside it or open it to be
// written in place, reserve room, write, flush, and put a new file in
// place. Each operation gives a DOS error number, 0 for success. Each
// operating system has its own file for it beside this one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace callwright::file {

// The error numbers, as DOS users know them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kOtherSystemError = 162;  // any system error without a DOS counterpart

// The error number for one of the system's own error codes (errno).
int dosErrorNumber(int systemError);

// What a name stands for now.
struct Target {
  // The file itself: where a name is a link, or a chain of links, the name
  // the last one gives, in that one's folder.
  std::filesystem::path path;
  bool exists = false;
  bool isDirectory = false;
  // This user may write to it.
  bool writable = false;
  // A new file renamed over it would be the same file to everyone: a plain
  // file with one name, owned by this user, in a folder this user may
  // change. (A name that stands for nothing yet is replaceable.)
  bool replaceable = false;
};

int inspect(const std::filesystem::path& name, Target& target);

// One file being written: either new, beside its target, to be put in its
// place, or the target itself, written in place. Dropped before it is
// finished, a new file is removed and the target stays as it was.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A new file in the target's folder, with the target's permissions (owner
  // read and write only for a target that does not exist yet). Where the
  // system allows, it has no name until putInPlace().
  int createBeside(const Target& target);
  // The target itself, opened for writing; nothing in it changes yet.
  int openInPlace(const Target& target);
  // Makes sure `length` bytes fit, so that writing them cannot fail for
  // want of room or a file-size limit.
  int reserve(std::uint64_t length);
  int write(std::string_view bytes);
  // Cuts the file to what was written, flushes it to the disk and closes it.
  int flush();
  // Gives the new file the target's name, replacing what stood there, and
  // flushes the folder. Nothing to do for a file written in place.
  int putInPlace();
  // Drops a new file that will not be used.
  void discard();

 private:
  struct State;
  State* state_ = nullptr;
};

}  // namespace callwright::file

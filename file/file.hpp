// The seam to the system's file calls, as the script writer needs them:
// find what a name stands for, make a new file beside it or open it to be
// written in place, reserve room, write, flush, and put a new file in
// place. Each operation gives a DOS error number, 0 for success. Each
// operating system has its own file for it beside this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/owned.hpp"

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

// Why a name is not taken as the script's file. Each is refused with
// kFileAccessDenied before a byte is written: the script holds a password,
// and none of these may be handed it.
enum class Refusal : std::uint8_t {
  kNone,
  kFolder,          // a folder of that name
  kNotRegularFile,  // a device, terminal, FIFO or socket
  kForeignLink,     // a link that another user made in a folder others may write to
  kForeignFile,     // a file that another user owns
  kSecondName,      // a file with a second name, in a folder others may write to
  kChanged,         // it changed between being checked and being opened
};

// The words for a refusal, to finish "WILDCAT.SCR could not be written: ".
std::string_view refusalWords(Refusal refusal);

// What a name stands for now.
struct Target {
  // The name as it was given: it is opened through this, so that the
  // system's own rules for following links apply.
  std::string name;
  // The file itself: where a name is a link, or a chain of links, the name
  // the last one gives, in that one's folder.
  std::string path;
  bool exists = false;
  // This user may write to it.
  bool writable = false;
  // A new file renamed over it would be the same file to everyone: a plain
  // file with one name, owned by this user, in a folder this user may
  // change. (A name that stands for nothing yet is replaceable.)
  bool replaceable = false;
  Refusal refusal = Refusal::kNone;
  // Which file it is, so that what is opened later is known to be the file
  // that was checked.
  std::uint64_t device = 0;
  std::uint64_t serial = 0;
};

int inspect(const std::string& name, Target& target);

// Why the last operation of this seam that failed did so, in the system's
// words, for the sentence on standard error.
std::string failureWords();

// One file being written: either new, beside its target, to be put in its
// place, or the target itself, written in place. Dropped before it is
// finished, a new file is removed and the target stays as it was.
class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A new file in the target's folder, with the target's permissions and
  // access lists (owner read and write only for a target that does not
  // exist yet). Where the system allows, it has no name until putInPlace().
  // Fails where the new file cannot be given all of them.
  int createBeside(const Target& target);
  // The target itself, opened for writing; nothing in it changes yet. From
  // here until the file is flushed, the signals that would end the run are
  // held, so that only a crash or a kill can leave it half-written.
  int openInPlace(const Target& target);
  // Makes sure `length` bytes fit, so that writing them cannot fail for
  // want of room or a file-size limit. A failure leaves the file's bytes,
  // size and times as they were.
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
  Owned<State> state_;
};

}  // namespace callwright::file

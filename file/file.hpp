// The seam to the system's file calls, as the script writer needs them:
// find what a name stands for, make a new file beside it or open it to be
// written in place, reserve room, write, flush, and put a new file in
// place. Each operation gives its DOS error number, 0 for success, with the
// reason in words. Each operating system has its own file for it beside
// this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "errors/run_error.hpp"

namespace callwright::file {

// The error numbers, as DOS users know them.
using errors::kDiskWriteError;
using errors::kFileAccessDenied;
using errors::kFileNotFound;
using errors::kOtherSystemError;
using errors::kPathNotFound;
using errors::kTooManyOpenFiles;

// The error number for one of the system's own error codes (errno).
int dosErrorNumber(int systemError);

// What one operation came to: a DOS error number, 0 for success, and for a
// failure the reason in words, for the sentence on standard error.
struct Result {
  int number = 0;
  std::string words = {};
  bool failed() const { return number != 0; }
};

// Why a name is not taken as the script's file. Each is refused with
// kFileAccessDenied before a byte is written: the script holds a password,
// and none of these may be handed it.
enum class Refusal : std::uint8_t {
  kNone,
  kFolder,                    // a folder of that name
  kNotRegularFile,            // a device, terminal, FIFO or socket
  kForeignLink,               // a link, or a link in the way to it, that another user made
  kForeignFile,               // a file that another user owns
  kSecondName,                // a file with a second name, in a folder others may write to
  kChanged,                   // it changed between being checked and being used
  kTooLarge,                  // too large to be kept while it is written in place
  kAccessNotOwn,              // a new file whose access could not be made the old one's
  kNotYoursAlone,             // a first script that could not be made readable by its user alone
  kLinkWhereOthersMayChange,  // a link in a folder where others may rename or replace it
  kLinkWithSecondName,        // a link with a second name, which anyone may have made
  kForeignFileAsRoot,         // another user's file, for a run as root
};

// The words for a refusal, to finish "WILDCAT.SCR could not be written: ".
std::string_view refusalWords(Refusal refusal);
// A refusal as the outcome of an operation.
Result refused(Refusal refusal);

// An old script written in place is kept whole in memory until the new one
// is on the disk, to be put back if writing fails. A file larger than this
// is no script, and is not written in place.
inline constexpr std::uint64_t kMostKeptBytes = 1024 * 1024;

// Tries at a fresh random name for a new file beside the script; a clash
// of random names is for practical purposes never, so more failures mean
// something else is wrong.
inline constexpr int kNameAttempts = 8;

// What a name stands for now.
struct Target {
  // The name as it was given.
  std::string name;
  // The file itself, as the system knows it: where the name is a link, or
  // a chain of links, where the last one leads (for the sentence).
  std::string path;
  // The name is a link, or leads through one, to `path`.
  bool throughLinks = false;
  bool exists = false;
  // This user may write to it.
  bool writable = false;
  // A new file renamed over it would be the same file to everyone: a plain
  // file with one name, owned by this user, in a folder this user may
  // change. (A name that stands for nothing yet is replaceable.)
  bool replaceable = false;
  // It stands in a folder where others may rename or replace names: what
  // stands there may be someone else's doing, so the new script is
  // readable by this user alone, whatever the old file allowed.
  bool forYouAlone = false;
  Refusal refusal = Refusal::kNone;
};

// One file being written: either new, beside its target, to be put in its
// place, or the target itself, written in place. Dropped before it is
// finished, a new file is removed and the target stays as it was.
class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Finds what the name stands for now, following only links of this
  // user's or root's, and keeps hold of the folder it is in: every later
  // operation works in that folder, whatever is renamed meanwhile.
  Result inspect(const std::string& name);
  const Target& target() const;
  // Removes what a run of this program, killed before it could tidy up,
  // left beside the target: only its own copies, whose first line is
  // `firstLine`. Nothing else is touched.
  void removeStaleCopies(std::string_view firstLine);
  // A new file in the target's folder, with exactly the target's
  // permissions and access lists (this user's alone for a target that does
  // not exist yet), checked once set. Where the system allows, it has no
  // name until putInPlace(). Fails where the new file cannot be given them.
  Result createBeside();
  // The target itself, opened for writing; nothing in it changes yet, and
  // its bytes are kept to be put back if writing fails. From here until
  // the file is flushed, the signals that would end the run are held, so
  // that only a crash or a kill can leave it half-written.
  Result openInPlace();
  // Makes sure `length` bytes fit, so that writing them cannot fail for
  // want of room or a file-size limit. A failure leaves the file's bytes,
  // size and modification time as they were.
  Result reserve(std::uint64_t length);
  // A failure in place puts the old bytes, size and modification time back.
  Result write(std::string_view bytes);
  // Cuts the file to what was written, flushes it to the disk and closes it.
  Result flush();
  // Gives the new file the target's name, replacing what stood there, and
  // flushes the folder. Nothing to do for a file written in place.
  Result putInPlace();
  // Drops a new file that will not be used; the target stays inspected.
  void discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace callwright::file

#include "file/write_in_place.hpp"

#include <algorithm>

#include "errors/run_error.hpp"

namespace callwright::file {

namespace {

// What is read back is compared a piece at a time, so that no second copy
// of the script is made (the DOS heap has no room for one).
constexpr std::size_t kPiece = 512;
constexpr std::size_t kNone = ~std::size_t{0};
// Not a system's error code: the old file read shorter than its length.
constexpr int kShorter = -1;

// Zeros over bytes that held a script, so that no password stays behind
// in memory that is given back; the compiler may not leave the writes out.
void wipe(char* bytes, std::size_t size) {
  volatile char* at = bytes;
  for (std::size_t i = 0; i < size; ++i) at[i] = 0;
}

}  // namespace

bool KeptInMemory::hold(std::size_t size) {
  bytes_.resize(size);
  return true;
}

void KeptInMemory::put(std::size_t at, const char* from, std::size_t size) {
  std::copy_n(from, size, bytes_.data() + at);
}

void KeptInMemory::get(std::size_t at, char* into, std::size_t size) {
  std::copy_n(bytes_.data() + at, size, into);
}

void KeptInMemory::drop() {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void WriteInPlace::forget() {
  old_.drop();
  inPlace_ = false;
  kept_ = false;
  oldLength_ = 0;
  written_ = 0;
  reach_ = 0;
}

Result WriteInPlace::keep(bool readable) {
  forget();
  inPlace_ = true;
  int error = file_.look(oldLength_, oldTimes_);
  if (error != 0) return file_.outcome(error);
  if (!readable) return {};
  if (oldLength_ > kMostKeptBytes) return refused(Refusal::kTooLarge);
  if (!old_.hold(oldLength_)) errors::endRun(errors::ended(errors::End::kOutOfMemory));
  char* const direct = old_.inMemory();
  char piece[kPiece];
  for (std::size_t at = 0, got = 0; error == 0 && at < oldLength_; at += got) {
    const std::size_t left = oldLength_ - at;
    error = direct != nullptr ? file_.readAt(at, direct + at, left, got)
                              : file_.readAt(at, piece, std::min(kPiece, left), got);
    // Shorter than it said it was: someone else is changing it.
    if (error == 0 && got == 0) error = kShorter;
    if (error == 0 && direct == nullptr) old_.put(at, piece, got);
  }
  wipe(piece, sizeof piece);
  if (error == 0) {
    kept_ = true;
    return {};
  }
  forget();
  return error == kShorter ? refused(Refusal::kChanged) : file_.outcome(error);
}

int WriteInPlace::putBackLengthAndTimes() {
  std::size_t length = 0;
  int error = cut(oldLength_, length);
  return error != 0 ? error : file_.setTimes(oldTimes_);
}

// The file cut (or grown) to `length`, where it is not that long now: as
// long as it was, `was`.
int WriteInPlace::cut(std::size_t length, std::size_t& was) {
  Times times;
  int error = file_.look(was, times);
  if (error == 0 && was != length) error = file_.setLength(length);
  return error;
}

Result WriteInPlace::makeRoom(std::size_t length) {
  // A new file's length and times are as they are now.
  int error = inPlace_ ? 0 : file_.look(oldLength_, oldTimes_);
  Room room = Room::kMade;
  if (error == 0) error = file_.reserve(length, oldLength_, room);
  if (room == Room::kEmptied) reach_ = oldLength_;
  if (error == 0 && room != Room::kNoWay) return {};
  // Whatever was reserved before the room ran out goes again, or where the
  // disk can reserve none, whatever was tried; the modification time is
  // put back too.
  Result result = error != 0 ? file_.outcome(error) : Result{};
  if (int undone = putBackLengthAndTimes(); undone != 0) {
    Result lost = file_.outcome(undone);
    if (error == 0) result.number = lost.number;
    if (error != 0) result.words.append("; ");
    result.words.append("its old length and time could not be put back (")
        .append(lost.words)
        .append(")");
  }
  return result;
}

Result WriteInPlace::write(std::string_view bytes) {
  for (std::size_t put = 0; !bytes.empty(); bytes.remove_prefix(put), written_ += put) {
    reach_ = std::max(reach_, written_ + bytes.size());
    if (int error = file_.writeAt(written_, bytes.data(), bytes.size(), put); error != 0)
      return putBack(error);
  }
  return {};
}

Result WriteInPlace::finish() {
  // An old script may have been longer, and making room may have made the
  // file longer than what was written.
  std::size_t length = 0;
  int error = cut(written_, length);
  reach_ = std::max(reach_, length);
  if (error == 0) error = file_.flush();
  if (error != 0) return putBack(error);
  // The new script is whole and on the disk.
  if (inPlace_) forget();
  return {};
}

// Reads the file up to `upTo` against the old bytes: where the first byte
// that differs is and where the last ends (`first` kNone for none), and
// how far it could be read.
int WriteInPlace::compare(std::size_t upTo, std::size_t& first, std::size_t& last,
                          std::size_t& read) {
  first = kNone;
  last = 0;
  int error = 0;
  const char* const direct = old_.inMemory();
  char piece[kPiece];
  char copied[kPiece];
  std::size_t got = 1;
  for (read = 0; error == 0 && got > 0 && read < upTo; read += got) {
    got = 0;
    error = file_.readAt(read, piece, std::min(kPiece, upTo - read), got);
    const char* old = direct != nullptr ? direct + read : copied;
    if (error == 0 && direct == nullptr) old_.get(read, copied, got);
    for (std::size_t i = 0; error == 0 && i < got; ++i) {
      if (piece[i] == old[i]) continue;
      if (first == kNone) first = read + i;
      last = read + i + 1;
    }
  }
  wipe(piece, sizeof piece);
  wipe(copied, sizeof copied);
  return error;
}

// After a failure in place: the old bytes, length and modification time
// again, and on the disk. The failure it was, with what could not be put
// back, if anything.
Result WriteInPlace::putBack(int error) {
  // The failure's own words first, before another call can change them.
  Result failed = file_.outcome(error);
  if (!inPlace_ || reach_ == 0) return failed;
  // Why the old script could not be put back, if it could not.
  const char* reason = "it could not be read to be kept";
  error = 0;
  if (kept_) {
    reason = nullptr;
    error = rewriteOld();
    if (error == 0 && !readsBackAsOld()) reason = "it read back otherwise";
  }
  // The run ends with this failure: the old bytes are of no more use.
  forget();
  if (reason != nullptr || error != 0) {
    std::string& words = failed.words;
    words.append("; the old script could not be put back either (");
    if (reason != nullptr)
      words.append(reason);
    else
      words.append(file_.outcome(error).words);
    words.append("), so the file may hold part of the new one");
  }
  return failed;
}

// A write that failed may still have stored part of what it was given (a
// failing disk stores up to its bad place): whatever it returned, every old
// byte it could have reached is read, and where it differs it is written
// back; only what changed is written, as a disk's bad place may refuse any
// write beyond it. What the file no longer holds goes back whole. Then its
// length and times, and onto the disk.
int WriteInPlace::rewriteOld() {
  const std::size_t overwritten = std::min(reach_, oldLength_);
  std::size_t first = kNone;
  std::size_t last = 0;
  std::size_t read = 0;
  int error = compare(overwritten, first, last, read);
  if (read < overwritten) last = overwritten;
  if (first == kNone) first = read;
  const char* const direct = old_.inMemory();
  char piece[kPiece];
  for (std::size_t put = 0; error == 0 && first < last; first += put) {
    if (direct != nullptr) {
      error = file_.writeAt(first, direct + first, last - first, put);
      continue;
    }
    const std::size_t size = std::min(kPiece, last - first);
    old_.get(first, piece, size);
    error = file_.writeAt(first, piece, size, put);
  }
  wipe(piece, sizeof piece);
  if (error == 0) error = putBackLengthAndTimes();
  if (error == 0) error = file_.flush();
  return error;
}

// Whether the whole file reads back as the old script.
bool WriteInPlace::readsBackAsOld() {
  std::size_t length = 0;
  std::size_t first = kNone;
  std::size_t last = 0;
  std::size_t read = 0;
  Times times;
  return file_.look(length, times) == 0 && length == oldLength_ &&
         compare(length, first, last, read) == 0 && read == length && first == kNone;
}

}  // namespace callwright::file

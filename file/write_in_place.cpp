#include "file/write_in_place.hpp"

#include <algorithm>

namespace callwright::file {

namespace {

// What is read back is compared a piece at a time, so that no second copy
// of the script is made (the DOS heap has no room for one).
constexpr std::size_t kPiece = 512;
constexpr std::size_t kNone = ~std::size_t{0};

// Zeros over bytes that held a script, so that no password stays behind
// in memory that is given back; the compiler may not leave the writes out.
void wipe(char* bytes, std::size_t size) {
  volatile char* at = bytes;
  for (std::size_t i = 0; i < size; ++i) at[i] = 0;
}

}  // namespace

void WriteInPlace::forget() {
  wipe(old_.data(), old_.size());
  old_.clear();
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
  old_.resize(oldLength_);
  for (std::size_t at = 0, got = 0; at < old_.size(); at += got) {
    error = file_.readAt(at, old_.data() + at, old_.size() - at, got);
    if (error != 0 || got == 0) {
      forget();
      // Shorter than it said it was: someone else is changing it.
      return error != 0 ? file_.outcome(error) : refused(Refusal::kChanged);
    }
  }
  kept_ = true;
  return {};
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
  char piece[kPiece];
  std::size_t got = 1;
  for (read = 0; error == 0 && got > 0 && read < upTo; read += got) {
    got = 0;
    error = file_.readAt(read, piece, std::min(kPiece, upTo - read), got);
    for (std::size_t i = 0; error == 0 && i < got; ++i) {
      if (piece[i] == old_[read + i]) continue;
      if (first == kNone) first = read + i;
      last = read + i + 1;
    }
  }
  wipe(piece, sizeof piece);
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
  const char* reason = kept_ ? nullptr : "it could not be read to be kept";
  error = 0;
  // A write that failed may still have stored part of what it was given
  // (a failing disk stores up to its bad place): whatever it returned,
  // every old byte it could have reached is read, and where it differs it
  // is written back; only what changed is written, as a disk's bad place
  // may refuse any write beyond it. What the file no longer holds goes
  // back whole. Then the whole file is read back.
  const std::size_t overwritten = std::min(reach_, old_.size());
  std::size_t first = kNone;
  std::size_t last = 0;
  std::size_t read = 0;
  if (reason == nullptr) error = compare(overwritten, first, last, read);
  if (read < overwritten) last = overwritten;
  if (first == kNone) first = read;
  for (std::size_t put = 0; reason == nullptr && error == 0 && first < last; first += put)
    error = file_.writeAt(first, old_.data() + first, last - first, put);
  if (reason == nullptr && error == 0) error = putBackLengthAndTimes();
  if (reason == nullptr && error == 0) error = file_.flush();
  if (reason == nullptr && error == 0) {
    std::size_t length = 0;
    Times times;
    bool same = file_.look(length, times) == 0 && length == old_.size() &&
                compare(length, first, last, read) == 0 && read == length && first == kNone;
    if (!same) reason = "it read back otherwise";
  }
  // The run ends with this failure: the old bytes are of no more use.
  forget();
  if (reason != nullptr || error != 0)
    failed.words.append("; the old script could not be put back either (")
        .append(reason != nullptr ? std::string(reason) : file_.outcome(error).words)
        .append("), so the file may hold part of the new one");
  return failed;
}

}  // namespace callwright::file

// Writing the script into a file, on whatever system, and over an old
// script where it stands: what the old file holds (its bytes, length and
// times) is kept first, in memory only (where, each system says); room is
// made before one old byte changes; and should making room, writing,
// cutting or flushing fail, whatever the disk stored is compared with the
// old bytes, what differs is written back, the length and times are put
// back, and the whole file is read back. Each system gives it a few raw
// calls on the one file it holds open, and nothing else: no name is looked
// up again and no other file is made. What a failure says in words is the
// system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file/file.hpp"

namespace callwright::file {

// A file's times, as its system keeps them, to be given back unchanged.
struct Times {
  std::int64_t values[4] = {};
};

// How a system made room for the new bytes.
enum class Room : std::uint8_t {
  kMade,     // they are sure to fit; the file may be longer than it was
  kNoWay,    // this disk can reserve room in no way: writing will tell
  kEmptied,  // by cutting the old file to nothing first
};

// The raw calls on the one file a system holds open for writing. Each
// gives 0 for success or the system's own error code, which `outcome`
// turns into what the file's operations give. Offsets and lengths count in
// the system's own size (a file too long for it is no script).
class RawFile {
 public:
  // Up to `size` bytes at `offset`; `got` is 0 at the end of the file.
  virtual int readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) = 0;
  // Up to `size` bytes at `offset`; `put` says how many were stored, at
  // least one: a write that stores nothing fails (the disk is full). A
  // write that failed may still have stored part of what it was given.
  virtual int writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) = 0;
  // The file's length and times now.
  virtual int look(std::size_t& length, Times& times) = 0;
  virtual int setLength(std::size_t length) = 0;
  virtual int setTimes(const Times& times) = 0;
  // Room for `length` bytes in the file, `now` bytes long, as the system
  // makes it.
  virtual int reserve(std::size_t length, std::size_t now, Room& room) = 0;
  // What was written, onto the disk.
  virtual int flush() = 0;
  // A failure with the system's error code: the DOS error number, and the
  // reason in words.
  virtual Result outcome(int error) = 0;

 protected:
  ~RawFile() = default;
};

// Where the old script's bytes are kept while it is written in place,
// never on a disk: the program's own memory, or where a system has more
// room than the program does (DOS: a block of its own memory, outside the
// program's one segment). Bytes kept in the program's own memory are read
// and written where they lie; others are copied in and out a piece of 512
// bytes at a time.
class KeptBytes {
 public:
  // Room for `size` bytes; false where there is none.
  virtual bool hold(std::size_t size) = 0;
  // The bytes held, where they lie in the program's own memory; nullptr
  // where they do not, and are copied by put() and get().
  virtual char* inMemory() = 0;
  virtual void put(std::size_t at, const char* from, std::size_t size) = 0;
  virtual void get(std::size_t at, char* into, std::size_t size) = 0;
  // Zeros over every byte held, and the room given back; nothing to do
  // where nothing is held.
  virtual void drop() = 0;

 protected:
  ~KeptBytes() = default;
};

// The old bytes in the program's own memory.
class KeptInMemory final : public KeptBytes {
 public:
  ~KeptInMemory() { drop(); }
  bool hold(std::size_t size) override;
  char* inMemory() override { return bytes_.data(); }
  void put(std::size_t at, const char* from, std::size_t size) override;
  void get(std::size_t at, char* into, std::size_t size) override;
  void drop() override;

 private:
  std::string bytes_;
};

// One file being written: a new one, or the old script in place, its old
// bytes kept in `kept`.
class WriteInPlace {
 public:
  WriteInPlace(RawFile& file, KeptBytes& kept) : file_(file), old_(kept) {}
  ~WriteInPlace() { forget(); }
  WriteInPlace(const WriteInPlace&) = delete;
  WriteInPlace& operator=(const WriteInPlace&) = delete;

  // The file is the old script, to be written where it stands: its length
  // and times are kept, and, where it may be read, its bytes (a file
  // larger than kMostKeptBytes is refused; where there is no room to keep
  // them, the run ends as out of memory, before anything changes).
  // Without its bytes a failure can only say that the old script could not
  // be put back.
  Result keep(bool readable);
  // Room for `length` bytes, before one old byte changes. A failure puts
  // the file's length and time back.
  Result makeRoom(std::size_t length);
  // On from where the last write ended. A failure in place puts the old
  // script back.
  Result write(std::string_view bytes);
  // Cuts the file to what was written and flushes it. A failure in place
  // puts the old script back; once it is done, the old bytes are wiped.
  Result finish();
  // Wipes the old bytes: the next file starts afresh.
  void forget();
  // The old script's length, as kept.
  std::size_t keptLength() const { return oldLength_; }

 private:
  Result putBack(int error);
  int rewriteOld();
  bool readsBackAsOld();
  int putBackLengthAndTimes();
  int cut(std::size_t length, std::size_t& was);
  int compare(std::size_t upTo, std::size_t& first, std::size_t& last, std::size_t& read);

  RawFile& file_;
  KeptBytes& old_;
  bool inPlace_ = false;
  bool kept_ = false;  // the old bytes, not only the length and times
  std::size_t oldLength_ = 0;
  Times oldTimes_;
  std::size_t written_ = 0;
  // How far into the file a write, a cut or the making of room may have
  // changed it, whether or not the call said it succeeded.
  std::size_t reach_ = 0;
};

}  // namespace callwright::file

// The write in place over a disk of the test's own, in memory, that fails
// at one call after another (or at that call and every one after it, as a
// disk that dies does), and whose writes may store part of what they were
// given before failing, all of it, or come back short. Whatever fails,
// the file ends as the old script, its length and times, or as the whole
// new one, and the error is the first call's that failed; where the old
// script could not be put back, the words say so. The old bytes are kept
// in the program's memory, or apart from it (as DOS keeps them, outside
// the program's segment), where there may be no room for them.
#include "file/write_in_place.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "errors/run_error.hpp"

namespace callwright::file {
namespace {

// What a failing write stores before it says it failed.
enum class Stores : std::uint8_t { kNothing, kHalf, kAll };

// One file on a disk in memory, whose every raw call is counted.
class FakeFile final : public RawFile {
 public:
  std::string bytes;
  Times times{{1, 2, 3, 4}};
  Room room = Room::kMade;
  // The call that fails (0 none), and whether every one after it fails too.
  int failAt = 0;
  bool dies = false;
  Stores stores = Stores::kHalf;
  // The most one write stores, and a place no write gets past (it stores
  // what comes before it and fails, every time, as a bad place does).
  std::size_t most = std::numeric_limits<std::size_t>::max();
  std::size_t badPlace = std::numeric_limits<std::size_t>::max();
  int calls = 0;

  // The error a failing call gives, and its number: which call it was.
  static int numberFor(int call) { return 1000 + call; }
  // A write past the bad place fails as an I/O error does.
  static constexpr int kBadPlace = 5;

  int readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) override {
    if (failing()) return fault();
    got = offset >= bytes.size() ? 0 : std::min(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, got, into);
    return 0;
  }
  int writeAt(std::size_t at, const char* from, std::size_t size, std::size_t& put) override {
    if (failing()) {
      store(at, from, stores == Stores::kAll ? size : stores == Stores::kHalf ? size / 2 : 0);
      return fault();
    }
    if (at + size > badPlace) {
      if (at < badPlace) store(at, from, badPlace - at);
      return kBadPlace;
    }
    put = std::min(size, most);
    store(at, from, put);
    return 0;
  }
  int look(std::size_t& length, Times& now) override {
    if (failing()) return fault();
    length = bytes.size();
    now = times;
    return 0;
  }
  int setLength(std::size_t length) override {
    if (failing()) return fault();
    bytes.resize(length, '\0');
    touch();
    return 0;
  }
  int setTimes(const Times& given) override {
    if (failing()) return fault();
    times = given;
    return 0;
  }
  int reserve(std::size_t length, std::size_t now, Room& made) override {
    EXPECT_EQ(now, bytes.size());
    if (failing()) {
      // Part of the room was made before it ran out.
      if (room != Room::kEmptied) bytes.resize(bytes.size() + 10, '\0');
      touch();
      return fault();
    }
    made = room;
    if (room == Room::kEmptied) bytes.clear();
    // A disk that can reserve nothing has tried to make the file longer.
    if (bytes.size() < length) bytes.resize(length, '\0');
    touch();
    return 0;
  }
  int flush() override { return failing() ? fault() : 0; }
  Result outcome(int error) override {
    if (error == kBadPlace) return {kDiskWriteError, "input/output error"};
    return {error, "fault at call " + std::to_string(error - 1000)};
  }

 private:
  bool failing() {
    ++calls;
    return failAt != 0 && (calls == failAt || (dies && calls > failAt));
  }
  int fault() const { return numberFor(failAt); }
  void store(std::size_t at, const char* from, std::size_t size) {
    if (size == 0) return;
    if (bytes.size() < at + size) bytes.resize(at + size, '\0');
    std::copy_n(from, size, bytes.data() + at);
    touch();
  }
  // Every change moves the modification time on.
  void touch() { times.values[2] += 1; }
};

// Old bytes kept apart from the program's own memory, as DOS keeps them
// in a block of its own: each copy is held to be of a piece at most and
// within the room held, and there may be no room at all.
class KeptApart final : public KeptBytes {
 public:
  bool room = true;
  bool holding = false;
  std::string bytes;

  bool hold(std::size_t size) override {
    EXPECT_FALSE(holding) << "room held again without being given back";
    if (!room) return false;
    bytes.assign(size, '?');
    holding = true;
    return true;
  }
  char* inMemory() override { return nullptr; }
  void put(std::size_t at, const char* from, std::size_t size) override {
    check(at, size);
    std::copy_n(from, size, bytes.data() + at);
  }
  void get(std::size_t at, char* into, std::size_t size) override {
    check(at, size);
    std::copy_n(bytes.data() + at, size, into);
  }
  void drop() override {
    bytes.clear();
    holding = false;
  }

 private:
  void check(std::size_t at, std::size_t size) const {
    EXPECT_TRUE(holding);
    EXPECT_LE(size, 512u);
    EXPECT_LE(at + size, bytes.size());
  }
};

// A script-like text: `length` bytes, the first `common` of them shared by
// every text, the rest its own letter.
std::string text(std::size_t length, char own, std::size_t common = 100) {
  std::string made(length, own);
  for (std::size_t i = 0; i < std::min(common, length); ++i)
    made[i] = static_cast<char>('0' + i % 10);
  return made;
}

struct Case {
  const char* name;
  std::optional<std::string> old;  // none: a new file
  std::string written;
  Room room = Room::kMade;
  std::size_t most = std::numeric_limits<std::size_t>::max();
  bool readable = true;
};

const Case kCases[] = {
    {"over a shorter old script", text(600, 'o'), text(1500, 'n')},
    {"over a longer old script", text(2000, 'o'), text(1200, 'n')},
    {"over one of the same length", text(1500, 'o'), text(1500, 'n')},
    {"over an empty old file", std::string(), text(900, 'n')},
    {"on a disk that can reserve no room (FAT through FUSE)", text(600, 'o'), text(1500, 'n'),
     Room::kNoWay},
    {"where room is made by emptying the old file (DOS)", text(1800, 'o'), text(1500, 'n'),
     Room::kEmptied},
    {"with writes that store at most 333 bytes each", text(1000, 'o'), text(1500, 'n'), Room::kMade,
     333},
    {"a new file", std::nullopt, text(1500, 'n')},
};

// What the file seam does with the unit: keep the old script (for one in
// place), make room, write, finish.
Result writeThrough(FakeFile& disk, const Case& c, KeptBytes& kept) {
  WriteInPlace writing(disk, kept);
  if (c.old) {
    if (Result held = writing.keep(c.readable); held.failed()) return held;
  }
  if (Result made = writing.makeRoom(c.written.size()); made.failed()) return made;
  if (Result wrote = writing.write(c.written); wrote.failed()) return wrote;
  return writing.finish();
}

FakeFile diskFor(const Case& c) {
  FakeFile disk;
  disk.bytes = c.old.value_or("");
  disk.room = c.room;
  disk.most = c.most;
  return disk;
}

// Whether the words say the old script, or its length and time, could not
// be put back.
bool isPutBackFailure(const Result& result) {
  return result.words.find("could not be put back") != std::string::npos;
}

TEST(WriteInPlace, EveryCallThatFailsLeavesTheOldScriptOrTheNewOne) {
  for (const Case& c : kCases) {
    KeptInMemory memory;
    FakeFile clean = diskFor(c);
    ASSERT_FALSE(writeThrough(clean, c, memory).failed()) << c.name;
    ASSERT_EQ(clean.bytes, c.written) << c.name;
    for (int way = 0; way < 4; ++way) {
      const bool apart = way >= 2;
      const bool dies = way % 2 == 1;
      for (Stores stores : {Stores::kNothing, Stores::kHalf, Stores::kAll}) {
        for (int call = 1; call <= clean.calls; ++call) {
          SCOPED_TRACE(std::string(c.name) + (apart ? ", kept apart" : ", kept in memory") +
                       (dies ? ", a disk that dies" : ", one fault") + ", a write storing " +
                       (stores == Stores::kAll    ? "all"
                        : stores == Stores::kHalf ? "half"
                                                  : "nothing") +
                       " before it fails, at call " + std::to_string(call));
          FakeFile disk = diskFor(c);
          disk.failAt = call;
          disk.dies = dies;
          disk.stores = stores;
          KeptApart kept;
          const Result result =
              writeThrough(disk, c, apart ? static_cast<KeptBytes&>(kept) : memory);
          // Given back, whatever the end.
          EXPECT_FALSE(kept.holding);
          // Every call of a clean run can fail the write; the first
          // failure is the one reported.
          ASSERT_TRUE(result.failed());
          EXPECT_EQ(result.number, FakeFile::numberFor(call));
          EXPECT_NE(result.words.find("fault at call " + std::to_string(call)), std::string::npos)
              << result.words;
          if (!c.old) continue;  // a new file is removed by the system
          // A disk that dies cannot take the old script back; nor can one
          // whose only fault is in putting back the length that a try at
          // making room changed.
          if ((dies || c.room == Room::kNoWay) && isPutBackFailure(result)) continue;
          EXPECT_FALSE(isPutBackFailure(result)) << result.words;
          EXPECT_TRUE(disk.bytes == *c.old) << "the old script is not as it was";
          EXPECT_EQ(disk.times.values[2], 3) << "the modification time is not as it was";
          EXPECT_EQ(disk.times.values[0], 1);
        }
      }
    }
  }
}

// A disk with a bad place at byte 1000, as the tests' FUSE disk has: a
// write past it stores what comes before and fails, every time. Only the
// old bytes that differ are written back, all before the bad place, so the
// old script comes back whole; where the old script reaches past the bad
// place and was emptied first, it cannot, and the words say so.
TEST(WriteInPlace, ADiskWithABadPlaceGetsBackOnlyWhatDiffers) {
  struct Row {
    const char* name;
    std::string old;
    Room room;
    bool putBack;
  };
  const Row rows[] = {
      {"an old script of 1500 bytes", text(1500, 'o', 400), Room::kMade, true},
      {"an old script of 700 bytes", text(700, 'o', 400), Room::kNoWay, true},
      {"an old script of 1500 bytes, emptied first", text(1500, 'o', 400), Room::kEmptied, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFile disk;
    disk.bytes = row.old;
    disk.room = row.room;
    disk.badPlace = 1000;
    const Case c{row.name, row.old, text(2000, 'n', 400), row.room};
    KeptApart kept;
    const Result result = writeThrough(disk, c, kept);
    EXPECT_EQ(result.number, kDiskWriteError);
    EXPECT_EQ(result.words.rfind("input/output error", 0), 0u) << result.words;
    EXPECT_EQ(isPutBackFailure(result), !row.putBack) << result.words;
    if (row.putBack) {
      EXPECT_TRUE(disk.bytes == row.old);
      EXPECT_EQ(disk.times.values[2], 3);
    }
  }
}

TEST(WriteInPlace, WhatCannotBeKeptIsSaidOrRefused) {
  // Opened for writing only, its bytes could not be kept: a failure says
  // the old script could not be put back.
  {
    Case c{"write only", text(600, 'o'), text(1500, 'n')};
    c.readable = false;
    FakeFile disk = diskFor(c);
    disk.badPlace = 1000;
    KeptInMemory memory;
    const Result result = writeThrough(disk, c, memory);
    EXPECT_EQ(result.number, kDiskWriteError);
    EXPECT_NE(result.words.find("(it could not be read to be kept)"), std::string::npos)
        << result.words;
  }
  // Larger than a script can be: refused before anything changes.
  {
    FakeFile disk;
    disk.bytes = std::string(static_cast<std::size_t>(kMostKeptBytes) + 1, 'o');
    KeptApart kept;
    WriteInPlace writing(disk, kept);
    EXPECT_EQ(writing.keep(true).words, refused(Refusal::kTooLarge).words);
  }
  // A file that reads shorter than it said it was is being changed.
  {
    FakeFile disk;
    disk.bytes = text(600, 'o');
    struct Short final : RawFile {
      FakeFile& under;
      explicit Short(FakeFile& file) : under(file) {}
      int readAt(std::size_t, char*, std::size_t, std::size_t& got) override {
        got = 0;
        return 0;
      }
      int writeAt(std::size_t o, const char* f, std::size_t s, std::size_t& p) override {
        return under.writeAt(o, f, s, p);
      }
      int look(std::size_t& l, Times& t) override { return under.look(l, t); }
      int setLength(std::size_t l) override { return under.setLength(l); }
      int setTimes(const Times& t) override { return under.setTimes(t); }
      int reserve(std::size_t l, std::size_t n, Room& r) override { return under.reserve(l, n, r); }
      int flush() override { return under.flush(); }
      Result outcome(int error) override { return under.outcome(error); }
    } shrinking(disk);
    KeptApart kept;
    WriteInPlace reading(shrinking, kept);
    EXPECT_EQ(reading.keep(true).words, refused(Refusal::kChanged).words);
    EXPECT_FALSE(kept.holding);
  }
}

// Where there is no room to keep the old bytes, the run ends as out of
// memory does, before anything in the file changes.
TEST(WriteInPlace, WithNoRoomToKeepTheOldBytesTheRunEndsAsOutOfMemory) {
  FakeFile disk;
  disk.bytes = text(600, 'o');
  KeptApart kept;
  kept.room = false;
  WriteInPlace writing(disk, kept);
  try {
    writing.keep(true);
    ADD_FAILURE() << "the run went on";
  } catch (const errors::RunEnded& end) {
    const errors::RunEnded outOfMemory = errors::ended(errors::End::kOutOfMemory);
    EXPECT_EQ(end.exitCode(), outOfMemory.exitCode());
    EXPECT_EQ(end.message(), outOfMemory.message());
    EXPECT_EQ(end.sentence(), outOfMemory.sentence());
  }
  EXPECT_TRUE(disk.bytes == text(600, 'o'));
  EXPECT_EQ(disk.times.values[2], 3);
}

}  // namespace
}  // namespace callwright::file

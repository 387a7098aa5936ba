// The script's file on DOS, through int 21h. DOS has one user and cannot
// rename a file over another, so the script is always written in place:
// an old WILDCAT.SCR is opened as it stands (a read-only one, or a folder
// of that name, is refused with error 5), and a missing one is made new.
// Before a byte of the old script changes, the drive's free space is held
// against the new script's size, so a full disk ends the run with error
// 101 and the old script as it was; should writing fail all the same (a
// bad sector, a disk that fills meanwhile), the write in place puts the old
// script back, its bytes kept meanwhile in a block of DOS's memory.
#include <string>

#include "dos/calls.hpp"
#include "file/file.hpp"
#include "file/write_in_place.hpp"

namespace callwright::file {

namespace {

using dos::Registers;

constexpr std::uint16_t kReadOnly = 0x01;
constexpr std::uint16_t kDirectory = 0x10;
constexpr std::uint16_t kKeptAttributes = 0x26;  // hidden, system, archive
constexpr std::uint16_t kIsDevice = 0x80;        // of a handle's device information

// DOS's own error codes.
constexpr int kFailedOnCriticalError = 83;  // int 24h answered Fail
constexpr int kFirstCriticalError = 19;     // 19 write-protected ... 31 general failure
constexpr int kLastCriticalError = 31;
constexpr int kFileExists = 80;
// Insufficient disk space, for a write that stored less than it was given.
constexpr int kDiskFull = 39;
// The run-time errors for critical errors: 150 write-protected, 151
// unknown unit, 152 drive not ready, ... 162 hardware failure.
constexpr int kFirstCriticalRunError = 150;
constexpr int kLastCriticalRunError = 162;

int criticalRunError(int code) {
  int number = kFirstCriticalRunError + code;
  return number > kLastCriticalRunError ? kLastCriticalRunError : number;
}

Result failure(std::uint16_t error, std::string words = {}) {
  return {dosErrorNumber(error), std::move(words)};
}

// A file that could not be opened or made: on a CD-ROM, whatever DOS
// answered (MSCDEX says "file not found" to a new file there), the reason
// is that the drive cannot be written. A new file elsewhere has no file to
// miss either: DOSBox says "file not found" where the host does not let it
// write the folder, and the number stays DOSBox's.
Result openFailure(const std::string& name, std::uint16_t error, bool creating) {
  const bool named = name.size() >= 2 && name[1] == ':';
  const auto drive =
      named ? static_cast<std::uint8_t>((name[0] | 0x20) - 'a') : dos::currentDrive();
  if (dos::isCdRom(drive)) return {kFileAccessDenied, "this drive cannot be written (a CD-ROM)"};
  if (creating && error == kFileNotFound)
    return {kFileNotFound, "the drive or folder cannot be written"};
  return failure(error);
}

}  // namespace

int dosErrorNumber(int systemError) {
  switch (systemError) {
    case 0:
    case kFileNotFound:
    case kPathNotFound:
    case kTooManyOpenFiles:
    case kFileAccessDenied:
      return systemError;
    case kFileExists:
      return kFileAccessDenied;
    case kFailedOnCriticalError: {
      int code = dos::takeCriticalError();
      return code < 0 ? kOtherSystemError : criticalRunError(code);
    }
    default:
      if (systemError >= kFirstCriticalError && systemError <= kLastCriticalError)
        return criticalRunError(systemError - kFirstCriticalError);
      return kOtherSystemError;
  }
}

// The old script's bytes, kept in a block of DOS's memory outside the
// program's segment while it is written in place: the segment has no room
// for them beside the new script's text (the longest answers' script is
// some 5 KB, and a second run writes it over its own).
class KeptInDosMemory final : public KeptBytes {
 public:
  bool hold(std::size_t size) override {
    held_ = size;
    block_ = dos::allocateBlock(size);
    return block_ != 0;
  }
  char* inMemory() override { return nullptr; }
  void put(std::size_t at, const char* from, std::size_t size) override {
    dos::copyToBlock(block_, at, from, static_cast<std::uint16_t>(size));
  }
  void get(std::size_t at, char* into, std::size_t size) override {
    dos::copyFromBlock(block_, at, into, static_cast<std::uint16_t>(size));
  }
  void drop() override {
    if (block_ == 0) return;
    dos::clearBlock(block_, held_);
    dos::freeBlock(block_);
    block_ = 0;
  }

 private:
  std::uint16_t block_ = 0;
  std::size_t held_ = 0;
};

// The one file being written, as the write in place has it: DOS's calls
// on its handle, each giving 0 or DOS's error code.
struct File::State final : RawFile {
  Target target;
  std::string name;  // as DOS takes it, ending in NUL
  int drive = 0;     // 0 the current drive, 1 A:, 2 B:, ...
  std::uint16_t handle = 0;
  bool open = false;
  bool created = false;
  std::uint16_t attributes = 0;  // the old file's, kept over its rewriting
  KeptInDosMemory kept;
  WriteInPlace writing{*this, kept};

  // DOS's function `ax` on the handle, with `cx` and `dx`: 0 or DOS's
  // error code, and what the call gave back in `r`.
  int call(std::uint16_t ax, Registers& r, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    r = {ax, handle, cx, dx};
    return dos::dosCall(r) ? r.ax : 0;
  }
  // Reads (0x3F00) or writes (0x4000) at `offset`.
  int transfer(std::uint16_t function, std::size_t offset, const char* bytes, std::size_t size,
               Registers& r) {
    if (int error = call(0x4200, r, static_cast<std::uint16_t>(offset >> 16),
                         static_cast<std::uint16_t>(offset)))
      return error;
    return call(function, r, static_cast<std::uint16_t>(size > 0x4000 ? 0x4000 : size),
                dos::offsetOf(bytes));
  }

  int readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) override {
    Registers r;
    int error = transfer(0x3F00, offset, into, size, r);
    got = r.ax;
    return error;
  }
  int writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) override {
    Registers r;
    if (int error = transfer(0x4000, offset, from, size, r)) return error;
    put = r.ax;
    return r.ax < r.cx ? kDiskFull : 0;
  }
  int look(std::size_t& length, Times& times) override {
    Registers r;
    if (int error = call(0x4202, r)) return error;  // its size: from the end
    length = static_cast<std::size_t>(r.dx) << 16 | r.ax;
    int error = call(0x5700, r);  // its date and time
    times.values[0] = r.cx;
    times.values[1] = r.dx;
    return error;
  }
  int setLength(std::size_t length) override {
    // A write of nothing sets the file's end where it is.
    Registers r;
    return transfer(0x4000, length, nullptr, 0, r);
  }
  int setTimes(const Times& times) override {
    Registers r;
    return call(0x5701, r, static_cast<std::uint16_t>(times.values[0]),
                static_cast<std::uint16_t>(times.values[1]));
  }
  int reserve(std::size_t, std::size_t, Room& room) override;
  int flush() override {
    // To the disk (DOS 3.3 and later; older ones flush at the close).
    Registers r;
    int error = call(0x6800, r);
    return error == 1 ? 0 : error;
  }
  Result outcome(int error) override {
    if (error == kDiskFull) return {kDiskWriteError, "the disk is full"};
    return failure(static_cast<std::uint16_t>(error));
  }
};

File::File() = default;

File::~File() {
  discard();
}

namespace {

bool closeHandle(std::uint16_t handle, std::uint16_t& error) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  bool failed = dos::dosCall(r);
  error = r.ax;
  return !failed;
}

void deleteFile(const std::string& name) {
  Registers r;
  r.ax = 0x4100;
  r.dx = dos::offsetOf(name.data());
  dos::dosCall(r);
}

}  // namespace

void File::discard() {
  if (state_ == nullptr) return;
  state_->writing.forget();
  if (!state_->open) return;
  std::uint16_t error;
  closeHandle(state_->handle, error);
  state_->open = false;
  if (state_->created) deleteFile(state_->name);
  state_->created = false;
}

Result File::inspect(const std::string& name) {
  state_ = std::make_unique<State>();
  Target& target = state_->target;
  target.name = name;
  // "./WILDCAT.SCR" is WILDCAT.SCR in the current directory.
  std::string_view given = name;
  if (given.starts_with("./")) given.remove_prefix(2);
  state_->name = given;
  target.path = state_->name;
  if (state_->name.size() > 1 && state_->name[1] == ':')
    state_->drive = (state_->name[0] & 0xDF) - 'A' + 1;
  state_->name.push_back('\0');

  Registers r;
  r.ax = 0x4300;
  r.dx = dos::offsetOf(state_->name.data());
  if (dos::dosCall(r)) {
    if (r.ax == kFileNotFound) return {};
    return failure(r.ax);
  }
  target.exists = true;
  if (r.cx & kDirectory) {
    target.refusal = Refusal::kFolder;
    return {};
  }
  if (r.cx & kReadOnly) return {kFileAccessDenied, "it is read-only"};
  target.writable = true;
  state_->attributes = r.cx & kKeptAttributes;
  return {};
}

const Target& File::target() const {
  return state_->target;
}

void File::removeStaleCopies(std::string_view) {}

Result File::createBeside() {
  return {kFileAccessDenied, "DOS cannot put a new file in place of an old one"};
}

Result File::openInPlace() {
  Registers r;
  r.dx = dos::offsetOf(state_->name.data());
  if (state_->target.exists) {
    r.ax = 0x3D02;  // read and write; nothing changes yet
  } else {
    r.ax = 0x5B00;  // a new file, failing if one appeared meanwhile
    r.cx = 0;
  }
  if (dos::dosCall(r)) return openFailure(state_->name, r.ax, !state_->target.exists);
  state_->handle = r.ax;
  state_->open = true;
  state_->created = !state_->target.exists;

  if (state_->call(0x4400, r) == 0 && (r.dx & kIsDevice)) {
    discard();
    return refused(Refusal::kNotRegularFile);
  }
  // The old script's bytes, length and time, to be put back if writing
  // fails.
  if (state_->target.exists) return state_->writing.keep(true);
  return {};
}

Result File::reserve(std::uint64_t length) {
  Registers r;
  r.ax = 0x3600;
  r.dx = static_cast<std::uint16_t>(state_->drive);
  dos::dosCall(r);
  const std::uint32_t clusterBytes = static_cast<std::uint32_t>(r.ax) * r.cx;
  if (r.ax == 0xFFFF || clusterBytes == 0) {
    discard();
    return {kOtherSystemError, "DOS does not know the drive"};
  }
  const std::uint32_t freeClusters = r.bx;
  // In 32 bits, as DOS counts a file's bytes: the 64-bit division would
  // bring a library routine of its own, and a script longer than that fits
  // on no FAT drive.
  auto clusters = [&](std::uint32_t bytes) {
    return bytes / clusterBytes + (bytes % clusterBytes != 0);
  };
  if (length > 0xFFFFFFFF) {
    discard();
    return {kDiskWriteError, "the disk is full"};
  }
  // The old script's clusters are written over first.
  const std::uint32_t needed = clusters(static_cast<std::uint32_t>(length));
  const std::uint32_t held = clusters(static_cast<std::uint32_t>(state_->writing.keptLength()));
  if (needed > held && needed - held > freeClusters) {
    discard();  // a file made new for it goes again, here as above
    return {kDiskWriteError, "the disk is full"};
  }
  if (state_->created) return {};
  return state_->writing.makeRoom(static_cast<std::size_t>(length));
}

// The old script made empty, with its attributes, now that the new one is
// sure to fit: a write of nothing at its end would cut it too, but not on
// every disk (DOSBox 0.74's own FAT keeps the old tail).
int File::State::reserve(std::size_t, std::size_t, Room& room) {
  room = Room::kEmptied;
  std::uint16_t error;
  open = false;
  if (!closeHandle(handle, error)) return error;
  Registers r;
  r.ax = 0x3C00;
  r.cx = attributes;
  r.dx = dos::offsetOf(name.data());
  if (dos::dosCall(r)) return r.ax;
  handle = r.ax;
  open = true;
  return 0;
}

Result File::write(std::string_view bytes) {
  return state_->writing.write(bytes);
}

Result File::flush() {
  if (Result finished = state_->writing.finish(); finished.failed()) return finished;
  std::uint16_t error;
  state_->open = false;
  state_->created = false;
  if (!closeHandle(state_->handle, error)) return failure(error);
  return {};
}

Result File::putInPlace() {
  return {};
}

}  // namespace callwright::file

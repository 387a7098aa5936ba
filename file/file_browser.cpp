// The script's file in a web browser: the bytes are kept in memory and
// handed to the page when the writer puts the file in place, as a download
// named WILDCAT.SCR. There is no folder to share, no old script to keep,
// and nothing that can fail.
#include <string>

#include "file/file.hpp"

namespace callwright::file {

namespace {

extern "C" {
__attribute__((import_module("callwright"), import_name("save"))) void hostSave(const char* bytes,
                                                                                int size);
}

}  // namespace

int dosErrorNumber(int systemError) {
  return systemError == 0 ? 0 : kOtherSystemError;
}

int inspect(const std::string& name, Target& target) {
  target = {};
  target.name = name;
  target.path = name;
  target.replaceable = true;  // a new file, every time
  return 0;
}

std::string failureWords() {
  return "";
}

struct File::State {
  std::string bytes;
  bool inPlace = false;
};

File::File() = default;

File::~File() {
  discard();
}

void File::discard() {
  state_.reset();
}

int File::createBeside(const Target&) {
  state_.reset(new State);
  return 0;
}

int File::openInPlace(const Target&) {
  state_.reset(new State);
  state_->inPlace = true;
  return 0;
}

int File::reserve(std::uint64_t length) {
  state_->bytes.reserve(static_cast<std::size_t>(length));
  return 0;
}

int File::write(std::string_view bytes) {
  state_->bytes.append(bytes);
  return 0;
}

int File::flush() {
  return 0;
}

int File::putInPlace() {
  hostSave(state_->bytes.data(), static_cast<int>(state_->bytes.size()));
  return 0;
}

}  // namespace callwright::file

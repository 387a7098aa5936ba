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

struct File::State {
  Target target;
  std::string bytes;
};

File::File() = default;

File::~File() = default;

void File::discard() {
  if (state_ != nullptr) state_->bytes.clear();
}

Result File::inspect(const std::string& name) {
  state_ = std::make_unique<State>();
  state_->target.name = name;
  state_->target.path = name;
  state_->target.replaceable = true;  // a new file, every time
  return {};
}

const Target& File::target() const {
  return state_->target;
}

void File::removeStaleCopies(std::string_view) {}

Result File::createBeside() {
  discard();
  return {};
}

Result File::openInPlace() {
  discard();
  return {};
}

Result File::reserve(std::uint64_t length) {
  state_->bytes.reserve(static_cast<std::size_t>(length));
  return {};
}

Result File::write(std::string_view bytes) {
  state_->bytes.append(bytes);
  return {};
}

Result File::flush() {
  return {};
}

Result File::putInPlace() {
  hostSave(state_->bytes.data(), static_cast<int>(state_->bytes.size()));
  return {};
}

}  // namespace callwright::file

// The script's file on Windows, by the same rule as on POSIX: a new file
// beside the old one, flushed, then moved over it; written in place where a
// replace would change what the file is, or is refused. A new script is
// readable by its owner alone; an existing one keeps its security.
// aclapi.h and sddl.h need windows.h before them.
// clang-format off
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/file.hpp"
#include "file/windows_errors.hpp"

namespace callwright::file {

int dosErrorNumber(int systemError) {
  return dosErrorNumberForWindows(static_cast<std::uint32_t>(systemError));
}

namespace {

int fail(DWORD error);

int lastError() {
  return fail(::GetLastError());
}

// Names cross the seam as UTF-8; the system takes them as UTF-16.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file a name finally stands for, through any links: the system says.
std::filesystem::path finalPath(const std::filesystem::path& name) {
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return name;
  std::vector<wchar_t> buffer(32768);
  DWORD length = ::GetFinalPathNameByHandleW(
      handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  ::CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return name;
  return std::filesystem::path(std::wstring(buffer.data(), length));
}

// A security descriptor that lets the user who runs the program, and no
// one else, do anything with the file: the script holds a password.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool got = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    if (!got) return;
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid, &sid))
      return;
    // Protected (P): nothing is inherited from the folder; one ACE: all
    // rights for this user.
    std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
  }
  ~OwnerOnly() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  SECURITY_ATTRIBUTES* attributes() {
    if (descriptor_ == nullptr) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  std::vector<unsigned char> user_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

int setLength(HANDLE handle, std::uint64_t length) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return lastError();
  return 0;
}

std::uint64_t sizeOf(HANDLE handle) {
  LARGE_INTEGER size{};
  ::GetFileSizeEx(handle, &size);
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

namespace {

std::string gFailure;

// Notes why an operation failed, in the system's words; its number.
int fail(DWORD error) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text),
      0, nullptr);
  gFailure = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!gFailure.empty() && (gFailure.back() == '\n' || gFailure.back() == '\r' ||
                               gFailure.back() == '.' || gFailure.back() == ' '))
    gFailure.pop_back();
  if (!gFailure.empty() && gFailure[0] >= 'A' && gFailure[0] <= 'Z')
    gFailure[0] = static_cast<char>(gFailure[0] - 'A' + 'a');
  return dosErrorNumberForWindows(error);
}

}  // namespace

std::string failureWords() {
  return gFailure;
}

int inspect(const std::string& utf8Name, Target& target) {
  target = {};
  target.name = utf8Name;
  const std::filesystem::path name = pathOf(utf8Name);
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail(error);
    // Nothing there yet, or a link to nothing: a new file of this name.
    std::error_code ignored;
    std::filesystem::path path = name;
    if (std::filesystem::is_symlink(name, ignored)) {
      std::filesystem::path next = std::filesystem::read_symlink(name, ignored);
      if (!ignored) path = next.is_absolute() ? next : name.parent_path() / next;
    }
    target.path = utf8Of(path);
    target.replaceable = true;
    return 0;
  }
  target.path = utf8Of(finalPath(name));
  target.exists = true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    target.refusal = Refusal::kFolder;
    return 0;
  }
  target.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  if (!target.writable) fail(ERROR_ACCESS_DENIED);
  DWORD links = 1;
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    // Only a file on a disk may be handed the password: not a device (a
    // name like NUL or CON), a pipe or a console.
    if (::GetFileType(handle) != FILE_TYPE_DISK) target.refusal = Refusal::kNotRegularFile;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information)) links = information.nNumberOfLinks;
    ::CloseHandle(handle);
  }
  target.replaceable = target.writable && links == 1;
  return 0;
}

struct File::State {
  Target target;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool inPlace = false;
  std::filesystem::path temporaryName;  // removed unless put in place
  std::uint64_t written = 0;
};

File::File() = default;

File::~File() {
  discard();
}

void File::discard() {
  if (state_ == nullptr) return;
  if (state_->handle != INVALID_HANDLE_VALUE) ::CloseHandle(state_->handle);
  if (!state_->temporaryName.empty()) ::DeleteFileW(state_->temporaryName.c_str());
  state_.reset();
}

int File::createBeside(const Target& target) {
  discard();
  state_.reset(new State);
  state_->target = target;
  OwnerOnly ownerOnly;
  const std::filesystem::path targetPath = pathOf(target.path);
  std::filesystem::path folder = folderOf(targetPath);
  std::wstring base = L"." + targetPath.filename().wstring() + L"." +
                      std::to_wstring(::GetCurrentProcessId()) + L".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = folder / (base + std::to_wstring(attempt));
    // An existing script keeps its security: the new file starts from the
    // folder's, and the old one's is copied onto it below.
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0,
                                  target.exists ? nullptr : ownerOnly.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return lastError();
    }
    state_->handle = handle;
    state_->temporaryName = name;
    break;
  }
  if (state_->handle == INVALID_HANDLE_VALUE) return kFileAccessDenied;
  if (target.exists) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(targetPath.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
      ::SetSecurityInfo(state_->handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        dacl, nullptr);
      ::LocalFree(descriptor);
    }
  }
  return 0;
}

int File::openInPlace(const Target& target) {
  discard();
  state_.reset(new State);
  state_->target = target;
  state_->inPlace = true;
  state_->handle =
      ::CreateFileW(pathOf(target.path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state_->handle == INVALID_HANDLE_VALUE) return lastError();
  if (::GetFileType(state_->handle) != FILE_TYPE_DISK) {
    gFailure = refusalWords(Refusal::kNotRegularFile);
    return kFileAccessDenied;
  }
  return 0;
}

int File::reserve(std::uint64_t length) {
  // Only room is added; what the file holds stays, and a file that could
  // not be given the room is put back to its old length.
  std::uint64_t size = sizeOf(state_->handle);
  if (size < length) {
    if (int error = setLength(state_->handle, length); error != 0) {
      setLength(state_->handle, size);
      return error;
    }
  }
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(state_->handle, start, nullptr, FILE_BEGIN) ? 0 : lastError();
}

int File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(state_->handle, bytes.data(), chunk, &written, nullptr)) return lastError();
    if (written == 0) return kDiskWriteError;
    bytes.remove_prefix(written);
    state_->written += written;
  }
  return 0;
}

int File::flush() {
  int error = 0;
  if (sizeOf(state_->handle) != state_->written) error = setLength(state_->handle, state_->written);
  if (error == 0 && !::FlushFileBuffers(state_->handle)) error = lastError();
  if (!::CloseHandle(state_->handle) && error == 0) error = lastError();
  state_->handle = INVALID_HANDLE_VALUE;
  return error;
}

namespace {

// Copies the complete new file over the target in place: for a target that
// the system will not let be replaced, but lets be written.
int copyInPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  HANDLE source = ::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return lastError();
  std::string bytes(static_cast<std::size_t>(sizeOf(source)), '\0');
  DWORD read = 0;
  BOOL ok = bytes.empty() ||
            ::ReadFile(source, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  ::CloseHandle(source);
  if (!ok || read != bytes.size()) return lastError();
  File file;
  Target target;
  target.path = utf8Of(to);
  target.exists = true;
  if (int error = file.openInPlace(target); error != 0) return error;
  if (int error = file.reserve(bytes.size()); error != 0) return error;
  if (int error = file.write(bytes); error != 0) return error;
  return file.flush();
}

}  // namespace

int File::putInPlace() {
  if (state_->inPlace) return 0;
  if (!::MoveFileExW(state_->temporaryName.c_str(), pathOf(state_->target.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED || !state_->target.exists || !state_->target.writable)
      return dosErrorNumberForWindows(error);
    if (int copied = copyInPlace(state_->temporaryName, pathOf(state_->target.path)); copied != 0)
      return copied;
    ::DeleteFileW(state_->temporaryName.c_str());
  }
  state_->temporaryName.clear();
  return 0;
}

}  // namespace callwright::file

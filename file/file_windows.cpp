// The script's file on Windows, by the same rule as on POSIX: a new file
// beside the old one, flushed, then moved over it; written in place where a
// replace would change what the file is, or is refused. A new script is
// readable by its owner alone; an existing one keeps its security, but in a
// folder others may change, where it is readable by its owner alone too.
// aclapi.h and sddl.h need windows.h before them.
// clang-format off
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/file.hpp"
#include "file/target_rule.hpp"
#include "file/windows_errors.hpp"
#include "file/write_in_place.hpp"

namespace callwright::file {

int dosErrorNumber(int systemError) {
  return dosErrorNumberForWindows(static_cast<std::uint32_t>(systemError));
}

namespace {

Result fail(DWORD error);

Result lastError() {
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
  PSID user() {
    if (descriptor_ == nullptr) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  }

 private:
  std::vector<unsigned char> user_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Whose a SID is, as the target rule counts owners.
rule::WindowsOwner kindOf(PSID sid, PSID user) {
  if (sid == nullptr || user == nullptr) return rule::WindowsOwner::kOther;
  if (::EqualSid(sid, user)) return rule::WindowsOwner::kUser;
  if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
      ::IsWellKnownSid(sid, WinLocalSystemSid))
    return rule::WindowsOwner::kAdministratorsOrSystem;
  return rule::WindowsOwner::kOther;
}

// Who owns what the handle is open on; anyone else's where Windows cannot
// tell.
rule::WindowsOwner ownerOf(HANDLE handle, PSID user) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user == nullptr ||
      ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return rule::WindowsOwner::kOther;
  rule::WindowsOwner kind = kindOf(owner, user);
  ::LocalFree(descriptor);
  return kind;
}

// Whether anyone but the user, the Administrators and SYSTEM may change
// the names in the folder, by its access list.
bool othersMayChangeFolder(const std::filesystem::path& folder, PSID user) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user == nullptr ||
      ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return rule::othersMayChange({rule::WindowsFolder::List::kUnknown});
  std::vector<rule::WindowsEntry> entries;
  bool read = true;
  for (DWORD index = 0; dacl != nullptr && read && index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    read = ::GetAce(dacl, index, &ace);
    if (!read) break;
    auto* header = static_cast<ACE_HEADER*>(ace);
    bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      entries.push_back({header->AceType == ACCESS_ALLOWED_ACE_TYPE, inheritOnly, entry->Mask,
                         kindOf(&entry->SidStart, user)});
    } else {
      // An entry of a kind not read here (for objects, with conditions)
      // may allow anything to anyone.
      entries.push_back({true, inheritOnly, 0xFFFFFFFF, rule::WindowsOwner::kOther});
    }
  }
  ::LocalFree(descriptor);
  using List = rule::WindowsFolder::List;
  List list = !read ? List::kUnknown : dacl == nullptr ? List::kNone : List::kRead;
  return rule::othersMayChange({list, entries});
}

// A link or junction at the name (a reparse point), itself not followed:
// followed only on the terms a link is on POSIX, its owner the user's,
// the Administrators' or SYSTEM's, with one name, and in a folder nobody
// else may change.
Refusal reparsePointRefusal(const std::filesystem::path& name, PSID user) {
  HANDLE handle =
      ::CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refusal::kChanged;
  BY_HANDLE_FILE_INFORMATION information{};
  Refusal refusal = Refusal::kChanged;
  if (::GetFileInformationByHandle(handle, &information)) {
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      refusal = Refusal::kNone;
    else
      refusal = rule::linkRefusal(rule::idOf(ownerOf(handle, user)), information.nNumberOfLinks,
                                  rule::kWindowsUser, othersMayChangeFolder(folderOf(name), user));
  }
  ::CloseHandle(handle);
  return refusal;
}

std::uint64_t sizeOf(HANDLE handle) {
  LARGE_INTEGER size{};
  ::GetFileSizeEx(handle, &size);
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

namespace {

// Why an operation failed, in the system's words, with its number.
Result fail(DWORD error) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text),
      0, nullptr);
  std::string words = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' '))
    words.pop_back();
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return {dosErrorNumberForWindows(error), words};
}

// The entries of a file's access list, each as its bytes, and whether it
// takes nothing from the folder; false where it cannot be read.
bool accessEntries(HANDLE handle, std::vector<std::string>& entries, bool& isProtected) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                        nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  entries.clear();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool ok = dacl != nullptr && ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD index = 0; ok && index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    ok = ::GetAce(dacl, index, &ace);
    if (ok)
      entries.emplace_back(static_cast<const char*>(ace), static_cast<ACE_HEADER*>(ace)->AceSize);
  }
  ::LocalFree(descriptor);
  return ok;
}

// Whether a new file's access list is this user's alone: every entry
// allows this user, or the system itself (which, like root, reads every
// file anyway); nothing the folder would give others.
bool isOwnerOnly(HANDLE handle, PSID user) {
  std::vector<std::string> entries;
  bool isProtected = false;
  if (user == nullptr || !accessEntries(handle, entries, isProtected) || entries.empty())
    return false;
  unsigned char system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) return false;
  bool forUser = false;
  for (std::string& entry : entries) {
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry.data());
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    PSID sid = &ace->SidStart;
    bool isUser = ::EqualSid(sid, user);
    if (!isUser && !::EqualSid(sid, system)) return false;
    forUser = forUser || isUser;
  }
  return forUser;
}

// Gives the file this user's access alone, and checks it took.
bool makeYoursAlone(HANDLE handle, OwnerOnly& ownerOnly) {
  SECURITY_ATTRIBUTES* attributes = ownerOnly.attributes();
  if (attributes == nullptr) return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl, &defaulted) ||
      !present)
    return false;
  return ::SetSecurityInfo(handle, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, dacl, nullptr) == ERROR_SUCCESS &&
         isOwnerOnly(handle, ownerOnly.user());
}

// Gives the new file the old one's access list, and checks it took.
bool copyAccess(const std::filesystem::path& from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool ok = ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  ok = ok && ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr) ==
                 ERROR_SUCCESS;
  ::LocalFree(descriptor);
  if (!ok) return false;
  // Read back, both: the same entries, in the same order.
  HANDLE old = ::CreateFileW(from.c_str(), READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) return false;
  std::vector<std::string> wanted;
  std::vector<std::string> has;
  bool wantedProtected = false;
  bool hasProtected = false;
  ok = accessEntries(old, wanted, wantedProtected) && accessEntries(to, has, hasProtected);
  ::CloseHandle(old);
  return ok && wanted == has && wantedProtected == hasProtected;
}

}  // namespace

// The one file being written, as the write in place has it: Windows' calls
// on its handle.
struct File::State final : RawFile {
  Target target;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool inPlace = false;
  std::filesystem::path temporaryName;  // removed unless put in place
  KeptInMemory kept;                    // the old script's bytes, in the program's memory
  WriteInPlace writing{*this, kept};

  int readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) override;
  int writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) override;
  int look(std::size_t& length, Times& times) override;
  int setLength(std::size_t length) override;
  int setTimes(const Times& times) override;
  int reserve(std::size_t length, std::size_t now, Room& room) override;
  int flush() override;
  Result outcome(int error) override { return fail(static_cast<DWORD>(error)); }
};

namespace {

// At most this much in one call, which counts in 32 bits.
constexpr std::size_t kMostInOneCall = 1u << 20;

// Where a read or write at an offset starts.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

std::int64_t valueOf(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
}

FILETIME timeOf(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return {static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

}  // namespace

// Windows' calls on the one file being written: 0 or a Windows error code.

int File::State::readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) {
  OVERLAPPED where = at(offset);
  DWORD read = 0;
  got = 0;
  if (!::ReadFile(handle, into, static_cast<DWORD>(std::min(size, kMostInOneCall)), &read,
                  &where)) {
    DWORD error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
  }
  got = read;
  return 0;
}

int File::State::writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) {
  OVERLAPPED where = at(offset);
  DWORD written = 0;
  if (!::WriteFile(handle, from, static_cast<DWORD>(std::min(size, kMostInOneCall)), &written,
                   &where))
    return static_cast<int>(::GetLastError());
  if (written == 0) return ERROR_DISK_FULL;
  put = written;
  return 0;
}

int File::State::look(std::size_t& length, Times& times) {
  LARGE_INTEGER size{};
  FILETIME access{};
  FILETIME write{};
  if (!::GetFileSizeEx(handle, &size) || !::GetFileTime(handle, nullptr, &access, &write))
    return static_cast<int>(::GetLastError());
  length = static_cast<std::size_t>(size.QuadPart);
  times = {{valueOf(access), valueOf(write)}};
  return 0;
}

int File::State::setLength(std::size_t length) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return static_cast<int>(::GetLastError());
  return 0;
}

int File::State::setTimes(const Times& times) {
  const FILETIME access = timeOf(times.values[0]);
  const FILETIME write = timeOf(times.values[1]);
  return ::SetFileTime(handle, nullptr, &access, &write) ? 0 : static_cast<int>(::GetLastError());
}

int File::State::reserve(std::size_t length, std::size_t now, Room& room) {
  // Only room is added; what the file holds stays.
  room = Room::kMade;
  return now < length ? setLength(length) : 0;
}

int File::State::flush() {
  return ::FlushFileBuffers(handle) ? 0 : static_cast<int>(::GetLastError());
}

File::File() = default;

File::~File() {
  discard();
}

void File::discard() {
  if (state_ == nullptr) return;
  if (state_->handle != INVALID_HANDLE_VALUE) ::CloseHandle(state_->handle);
  state_->handle = INVALID_HANDLE_VALUE;
  if (!state_->temporaryName.empty()) ::DeleteFileW(state_->temporaryName.c_str());
  state_->temporaryName.clear();
  state_->inPlace = false;
  state_->writing.forget();
}

const Target& File::target() const {
  static const Target kNothing;
  return state_ == nullptr ? kNothing : state_->target;
}

Result File::inspect(const std::string& utf8Name) {
  discard();
  state_ = std::make_unique<State>();
  Target& target = state_->target;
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
      // Followed only on a link's terms, as one to a file is.
      OwnerOnly self;
      target.refusal = reparsePointRefusal(name, self.user());
      if (target.refusal != Refusal::kNone) return {};
      target.throughLinks = true;
      std::filesystem::path next = std::filesystem::read_symlink(name, ignored);
      if (!ignored) path = next.is_absolute() ? next : name.parent_path() / next;
    }
    target.path = utf8Of(path);
    target.replaceable = true;
    return {};
  }
  target.path = utf8Of(finalPath(name));
  std::error_code notALink;
  target.throughLinks = std::filesystem::is_symlink(name, notALink);
  target.exists = true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    target.refusal = Refusal::kFolder;
    return {};
  }
  target.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  OwnerOnly self;
  // In a folder others may change, what stands at the name may be their
  // doing: the script is this user's alone, whatever the old file allowed.
  target.forYouAlone = othersMayChangeFolder(folderOf(pathOf(target.path)), self.user());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || target.throughLinks) {
    target.refusal = reparsePointRefusal(name, self.user());
    if (target.refusal != Refusal::kNone) return {};
  }
  DWORD links = 1;
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    // Only a file on a disk may be handed the password: not a device (a
    // name like NUL or CON), a pipe or a console.
    if (::GetFileType(handle) != FILE_TYPE_DISK) target.refusal = Refusal::kNotRegularFile;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information)) links = information.nNumberOfLinks;
    // Only the user's own file, as on POSIX: another user's (one planted
    // in a shared folder, its access list open to everyone) is neither
    // written nor has its access list copied onto the script.
    if (target.refusal == Refusal::kNone)
      target.refusal = rule::refusalFor(
          {rule::Existing::Kind::kRegular, rule::idOf(ownerOf(handle, self.user())), links},
          rule::kWindowsUser, target.forYouAlone);
    ::CloseHandle(handle);
  }
  target.replaceable = target.writable && links == 1;
  if (!target.writable && target.refusal == Refusal::kNone) return fail(ERROR_ACCESS_DENIED);
  return {};
}

// A copy that a run killed by the system left stays on Windows, as it did
// before: it has the old script's access list, or this user's alone.
void File::removeStaleCopies(std::string_view) {}

namespace {

// Random letters from the system, for a name nobody can guess ahead.
bool randomName(std::wstring& out) {
  HCRYPTPROV provider = 0;
  unsigned char bytes[8];
  bool got = ::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                                    CRYPT_VERIFYCONTEXT | CRYPT_SILENT) &&
             ::CryptGenRandom(provider, sizeof bytes, bytes);
  if (provider != 0) ::CryptReleaseContext(provider, 0);
  if (!got) return false;
  static const wchar_t kDigits[] = L"0123456789abcdef";
  out.clear();
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return true;
}

}  // namespace

Result File::createBeside() {
  discard();
  const Target& target = state_->target;
  OwnerOnly ownerOnly;
  // A new script, or one in a folder others may change, is this user's
  // alone, or it is not made.
  const bool alone = !target.exists || target.forYouAlone;
  if (alone && ownerOnly.attributes() == nullptr) return refused(Refusal::kNotYoursAlone);
  const std::filesystem::path targetPath = pathOf(target.path);
  std::filesystem::path folder = folderOf(targetPath);
  std::wstring base = L"." + targetPath.filename().wstring() + L"." +
                      std::to_wstring(::GetCurrentProcessId()) + L".";
  for (int attempt = 0; attempt < kNameAttempts && state_->handle == INVALID_HANDLE_VALUE;
       ++attempt) {
    std::wstring random;
    if (!randomName(random)) return lastError();
    std::filesystem::path name = folder / (base + random);
    // Otherwise an existing script keeps its security: the new file starts
    // from the folder's, and the old one's is copied onto it below.
    HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | READ_CONTROL, 0,
        alone ? ownerOnly.attributes() : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return lastError();
    }
    state_->handle = handle;
    state_->temporaryName = name;
  }
  if (state_->handle == INVALID_HANDLE_VALUE) return fail(ERROR_FILE_EXISTS);
  bool access = alone ? isOwnerOnly(state_->handle, ownerOnly.user())
                      : copyAccess(targetPath, state_->handle);
  if (!access) {
    discard();
    return refused(alone ? Refusal::kNotYoursAlone : Refusal::kAccessNotOwn);
  }
  return {};
}

Result File::openInPlace() {
  discard();
  state_->inPlace = true;
  const bool alone = state_->target.forYouAlone;
  state_->handle =
      ::CreateFileW(pathOf(state_->target.path).c_str(),
                    GENERIC_READ | GENERIC_WRITE | (alone ? WRITE_DAC | READ_CONTROL : 0),
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state_->handle == INVALID_HANDLE_VALUE) return lastError();
  if (::GetFileType(state_->handle) != FILE_TYPE_DISK) return refused(Refusal::kNotRegularFile);
  OwnerOnly ownerOnly;
  if (alone && !makeYoursAlone(state_->handle, ownerOnly)) return refused(Refusal::kNotYoursAlone);
  return state_->writing.keep(true);
}

Result File::reserve(std::uint64_t length) {
  return state_->writing.makeRoom(static_cast<std::size_t>(length));
}

Result File::write(std::string_view bytes) {
  return state_->writing.write(bytes);
}

Result File::flush() {
  Result result = state_->writing.finish();
  if (!::CloseHandle(state_->handle) && !result.failed()) result = lastError();
  state_->handle = INVALID_HANDLE_VALUE;
  return result;
}

namespace {

// Copies the complete new file over the target in place: for a target that
// the system will not let be replaced, but lets be written.
Result copyInPlace(const std::filesystem::path& from, const std::string& to) {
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
  if (Result result = file.inspect(to); result.failed()) return result;
  if (Result result = file.openInPlace(); result.failed()) return result;
  if (Result result = file.reserve(bytes.size()); result.failed()) return result;
  if (Result result = file.write(bytes); result.failed()) return result;
  return file.flush();
}

}  // namespace

Result File::putInPlace() {
  if (state_->inPlace) return {};
  if (!::MoveFileExW(state_->temporaryName.c_str(), pathOf(state_->target.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED || !state_->target.exists || !state_->target.writable)
      return fail(error);
    if (Result copied = copyInPlace(state_->temporaryName, state_->target.path); copied.failed())
      return copied;
    ::DeleteFileW(state_->temporaryName.c_str());
  }
  state_->temporaryName.clear();
  return {};
}

}  // namespace callwright::file

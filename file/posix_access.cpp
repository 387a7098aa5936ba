// A new file's access on a POSIX system: the old file's group, bits and
// extended attributes (its access list among them) carried over exactly,
// or this user's alone, and read back before a byte is written.
#include <sys/stat.h>
#include <unistd.h>

#if defined(CALLWRIGHT_LINUX_EXTRAS) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define CALLWRIGHT_XATTR 1
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "file/posix_parts.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file::posix {

namespace {

#ifdef CALLWRIGHT_XATTR
// A file's extended attributes, name and value, or false where they cannot
// be read. A file system without them has none.
bool attributesOf(int fd, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  ssize_t size = uninterrupted([&] { return ::flistxattr(fd, nullptr, 0); });
  if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = uninterrupted([&] { return ::flistxattr(fd, names.data(), names.size()); });
  if (size < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    std::string name = names.data() + at;
    at += name.size() + 1;
    ssize_t length = uninterrupted([&] { return ::fgetxattr(fd, name.c_str(), nullptr, 0); });
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length) + 1, '\0');
    length =
        uninterrupted([&] { return ::fgetxattr(fd, name.c_str(), value.data(), value.size()); });
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    out.emplace_back(name, value);
  }
  std::sort(out.begin(), out.end());
  return true;
}

// A security label the system gives every new file grants nobody access
// and is not this user's to remove.
bool isSecurityLabel(const std::string& name) {
  return name.starts_with("security.");
}
#endif

// Makes the new file's extended attributes the old one's exactly (its
// access list among them); where there is no old file, takes away any
// access list the folder gave it. Checked by reading them back.
bool matchAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef CALLWRIGHT_XATTR
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  Attributes wanted;
  Attributes has;
  if ((from >= 0 && !attributesOf(from, wanted)) || !attributesOf(to, has)) return false;
  auto filtered = [](Attributes list) {
    std::erase_if(list, [](const auto& entry) { return isSecurityLabel(entry.first); });
    return list;
  };
  wanted = filtered(wanted);
  for (const auto& extra : filtered(has)) {
    const std::string& name = extra.first;
    if (std::none_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == name; }))
      if (uninterrupted([&] { return ::fremovexattr(to, name.c_str()); }) != 0) return false;
  }
  for (const auto& entry : wanted)
    if (uninterrupted([&] {
          return ::fsetxattr(to, entry.first.c_str(), entry.second.data(), entry.second.size(), 0);
        }) != 0)
      return false;
  return attributesOf(to, has) && filtered(has) == wanted;
#else
  return true;
#endif
}

// The permission bits onto the new file, checked. A file system that keeps
// no modes (FAT) refuses to set them; its files are as open as it was
// mounted, which no file of this program's can change.
bool matchMode(int fd, mode_t mode) {
  if (uninterrupted([&] { return ::fchmod(fd, mode); }) != 0)
    return errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
  struct stat made {};
  return statOf(fd, made) == 0 && (made.st_mode & 07777) == mode;
}

}  // namespace

// The old file's group, permission bits and attributes onto the new one,
// or, for no old file, this user's alone.
Result takeOver(int oldFd, int newFd) {
  mode_t mode = 0600;  // the script holds a password, whatever the umask
  if (oldFd >= 0) {
    struct stat old {};
    struct stat made {};
    if (statOf(oldFd, old) != 0 || statOf(newFd, made) != 0) return lastFailure();
    // A group it cannot be given would let the bits mean something else.
    if (made.st_gid != old.st_gid &&
        uninterrupted([&] { return ::fchown(newFd, static_cast<uid_t>(-1), old.st_gid); }) != 0)
      return refused(Refusal::kAccessNotOwn);
    mode = old.st_mode & 07777;
  }
  // The bits first: the access list, set after, sets the group bits to its
  // mask again.
  const Refusal refusal = oldFd < 0 ? Refusal::kNotYoursAlone : Refusal::kAccessNotOwn;
  if (!matchMode(newFd, mode) && oldFd < 0) return refused(refusal);
  if (!matchAttributes(oldFd, newFd)) return refused(refusal);
  // And once more, read back after the access list is in place.
  if (!matchMode(newFd, mode)) return refused(refusal);
  return {};
}

Result makeYoursAlone(int fd) {
#ifdef CALLWRIGHT_XATTR
  if (uninterrupted([&] { return ::fremovexattr(fd, "system.posix_acl_access"); }) != 0 &&
      !(errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP))
    return refused(Refusal::kNotYoursAlone);
#endif
  if (!matchMode(fd, 0600)) return refused(Refusal::kNotYoursAlone);
  return {};
}

}  // namespace callwright::file::posix

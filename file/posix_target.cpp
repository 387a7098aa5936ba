// The walk that finds where a name leads on a POSIX system: by hand, one
// part at a time, each folder held open, only a link of this user's or
// root's followed, so that every later call works in the folder found
// whatever is renamed meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(CALLWRIGHT_LINUX_EXTRAS) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define CALLWRIGHT_XATTR 1
#endif

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "file/posix_parts.hpp"
#include "file/target_rule.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file::posix {

namespace {

// A folder held open to work in: O_PATH where Linux has it (a folder may be
// searched without being readable), otherwise for reading.
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(O_PATH)
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

int openFolder(int at, const char* name) {
  return uninterrupted(
      [&] { return ::openat(at, name, kFolderAccess | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW); });
}

// A chain of links longer than this is a loop, as the system counts it.
constexpr int kMostLinks = 40;

// The parts of a path, in order; empty ones and "." dropped.
std::deque<std::string> partsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

// A link's text, read whole: a link that changes while it is read is
// not taken.
bool readLink(int folder, const std::string& name, const struct stat& info, std::string& text) {
  // The system's own links (in /proc) say they are 0 bytes long.
  std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 4096;
  std::vector<char> buffer(size + 1);
  ssize_t length = uninterrupted(
      [&] { return ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size()); });
  if (length < 0 || static_cast<std::size_t>(length) > size ||
      (info.st_size > 0 && static_cast<std::size_t>(length) != size))
    return false;
  text.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

}  // namespace

namespace {

// A folder's facts as the rule asks them: owner, bits and access list.
// `list` holds the access list's bytes that the facts point into.
rule::Folder folderFacts([[maybe_unused]] int folder, const struct stat& info,
                         [[maybe_unused]] std::string& list) {
  rule::Folder facts{info.st_uid, static_cast<std::uint32_t>(info.st_mode)};
#ifdef CALLWRIGHT_XATTR
  std::string self = "/proc/self/fd/" + std::to_string(folder);
  list.resize(1024);
  ssize_t length = uninterrupted([&] {
    return ::getxattr(self.c_str(), "system.posix_acl_access", list.data(), list.size());
  });
  if (length >= 0) {
    list.resize(static_cast<std::size_t>(length));
    facts.list = rule::Folder::List::kRead;
    facts.listBytes = list;
  } else if (!(errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP)) {
    facts.list = rule::Folder::List::kUnknown;
  }
#endif
  return facts;
}

}  // namespace

bool othersMayWrite(int folder, const struct stat& info) {
  std::string list;
  return rule::othersMayWrite(folderFacts(folder, info, list), ::geteuid());
}

bool othersMayChange(int folder, const struct stat& info) {
  std::string list;
  return rule::othersMayChange(folderFacts(folder, info, list), ::geteuid());
}

Result follow(const std::string& name, Found& found) {
  bool absolute = !name.empty() && name[0] == '/';
  int folder = openFolder(AT_FDCWD, absolute ? "/" : ".");
  if (folder < 0) return lastFailure();
  std::string path = absolute ? "" : ".";
  std::deque<std::string> parts = partsOf(name);
  int links = 0;
  auto stop = [&](Result result) {
    closeFd(folder);
    return result;
  };
  auto refuse = [&](Refusal refusal) {
    found.refusal = refusal;
    found.path = path;
    return stop({});
  };
  while (!parts.empty()) {
    std::string part = parts.front();
    parts.pop_front();
    bool last = parts.empty();
    struct stat info {};
    if (uninterrupted(
            [&] { return ::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) != 0) {
      if (errno == ENOENT && last) {
        found.folder = folder;
        found.leaf = part;
        found.path = path + "/" + part;
        return {};
      }
      return stop(lastFailure());
    }
    if (S_ISLNK(info.st_mode)) {
      path += "/" + part;
      // Only a link that this user or root made and that nobody else can
      // have moved there: whoever may rename names in its folder may have
      // put it at this name, even a link of the user's own.
      struct stat folderInfo {};
      if (statOf(folder, folderInfo) != 0) return stop(lastFailure());
      if (Refusal refusal =
              rule::linkRefusal(info.st_uid, static_cast<std::uint64_t>(info.st_nlink), ::geteuid(),
                                othersMayChange(folder, folderInfo));
          refusal != Refusal::kNone)
        return refuse(refusal);
      // Where the system itself would arrive through the link: a link of
      // its own (standard output in /proc) may lead to a pipe that no path
      // names.
      struct stat leadsTo {};
      if (uninterrupted([&] { return ::fstatat(folder, part.c_str(), &leadsTo, 0); }) == 0 &&
          !S_ISREG(leadsTo.st_mode) && !S_ISDIR(leadsTo.st_mode))
        return refuse(Refusal::kNotRegularFile);
      if (++links > kMostLinks) return stop(failure(ELOOP));
      std::string text;
      if (!readLink(folder, part, info, text)) return refuse(Refusal::kChanged);
      found.throughLinks = true;
      std::deque<std::string> next = partsOf(text);
      if (text.empty()) return stop(failure(ENOENT));
      // What the link names, then what was left after it.
      parts.insert(parts.begin(), next.begin(), next.end());
      path = path.substr(0, path.rfind('/'));
      if (text[0] == '/') {
        closeFd(folder);
        folder = openFolder(AT_FDCWD, "/");
        if (folder < 0) return lastFailure();
        path = "";
      }
      // A link whose text ends in the folder itself names that folder.
      if (parts.empty()) return refuse(Refusal::kFolder);
      continue;
    }
    if (last) {
      found.folder = folder;
      found.leaf = part;
      found.path = path + "/" + part;
      found.exists = true;
      found.info = info;
      return {};
    }
    if (!S_ISDIR(info.st_mode)) return stop(failure(ENOTDIR));
    int inner = openFolder(folder, part.c_str());
    if (inner < 0) return stop(lastFailure());
    struct stat opened {};
    if (statOf(inner, opened) != 0 || !sameFile(opened, info)) {
      closeFd(inner);
      return refuse(Refusal::kChanged);
    }
    closeFd(folder);
    folder = inner;
    if (part == "..") {
      auto slash = path.rfind('/');
      path = slash == std::string::npos || path == "." ? path + "/.." : path.substr(0, slash);
    } else {
      path += "/" + part;
    }
  }
  // The name ends in a folder ("/", or a link's text ending in ".").
  return refuse(Refusal::kFolder);
}

}  // namespace callwright::file::posix

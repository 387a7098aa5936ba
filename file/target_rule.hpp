// The rule that decides whether a name may be handed the script, written
// over facts the system's calls found (owners, modes, an access list, the
// kind of file and its names): no call of its own, so a table tests every
// case without root. The file seam's POSIX and Windows files make the
// calls and ask it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "file/file.hpp"

namespace callwright::file::rule {

using Id = std::uint32_t;  // a user or group number
inline constexpr Id kRoot = 0;

// Whether what `owner` owns is trusted for `user`: the user's own, or
// root's. Only such a link is followed (anyone else's could send the
// password wherever they like), and only in such a folder may nobody else
// change the names unless its bits or access list let them.
bool trusted(Id owner, Id user);

// Whether a POSIX access list, as the kernel keeps it (a version, then
// entries of tag, permissions and id), lets a named user other than
// `user`, or a named group, write.
bool accessListLetsOthersWrite(std::string_view list, Id user);

// A folder, as far as the rule asks: its owner, its permission bits, and
// its access list: none, its bytes, or unknown (it could not be read).
struct Folder {
  Id owner;
  std::uint32_t mode;
  enum class List { kNone, kRead, kUnknown } list = List::kNone;
  std::string_view listBytes = {};
};

// Whether a user other than `user` (and root) may add or remove names in
// the folder: its owner, its group or others by the bits, or anyone its
// access list names. Where that cannot be told, it is taken that they may.
bool othersMayWrite(const Folder& folder, Id user);

// Whether a user other than `user` (and root) may rename, remove or
// replace the names that stand in the folder: where they may write to it,
// unless it is sticky and the user's or root's (then only a name's owner
// may move it). What stands in such a folder may be someone else's doing.
bool othersMayChange(const Folder& folder, Id user);

// What stands at the name.
struct Existing {
  enum class Kind { kRegular, kFolder, kOther } kind;
  Id owner;
  std::uint64_t names;  // its hard links
};

// Why the file may not be handed the script, or Refusal::kNone. A file
// with a second name is refused in a folder others may write to (another
// name of it there may be another user's way to a file of this user's);
// for a file of one name, whether they may does not matter.
// A run as root is refused another user's file with words that say whose
// it is to run as.
Refusal refusalFor(const Existing& file, Id user, bool othersMayWriteFolder);

// Why a link met on the way may not be followed, or Refusal::kNone: only
// this user's or root's, with one name, in a folder nobody else may
// change.
Refusal linkRefusal(Id owner, std::uint64_t names, Id user, bool othersMayChangeFolder);

// Windows says who owns a file or link by a security identifier: the
// user's own, the Administrators group or SYSTEM (which stand where root
// stands on POSIX), or anyone else's. The same rule decides from those
// facts, through the ids they stand for.
enum class WindowsOwner : std::uint8_t { kUser, kAdministratorsOrSystem, kOther };
inline constexpr Id kWindowsUser = 1000;  // the id a user's own SID stands for
Id idOf(WindowsOwner owner);

// An entry of a Windows folder's access list, as far as the rule asks:
// whether it allows (or denies), whether it is only handed down to what
// the folder will hold, the rights it names (the system's access mask),
// and whose SID it names.
struct WindowsEntry {
  bool allows;
  bool inheritOnly;
  std::uint32_t rights;
  WindowsOwner who;
};

// A Windows folder's access list: none (everyone may do anything), its
// entries, or unknown (it could not be read).
struct WindowsFolder {
  enum class List { kNone, kRead, kUnknown } list;
  std::span<const WindowsEntry> entries = {};
};

// Whether anyone but the user, the Administrators and SYSTEM may add,
// remove or rename names in the folder, or give themselves the right to:
// an entry that allows them any of those, on the folder itself. (Windows
// has no sticky bit: a right to add names counts; a deny is not counted
// on, as a later allow may still let them.) Where that cannot be told,
// it is taken that they may.
bool othersMayChange(const WindowsFolder& folder);

}  // namespace callwright::file::rule

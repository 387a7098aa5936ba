/*
 * Judges owners, modes and access lists to say whether other users can alter a folder's names and
 * whether a link or file must be refused. The POSIX folder checks build on one another: changing
 * names asks about writing, which asks about owner, mode bits and last the access list. The
 * refusal functions take the folder answer as a bool, so the caller works it out first, and they
 * return the first reason that applies. Windows owners become ids for those same functions, while
 * a Windows folder has its own check.
 */
#include "file/target_rule.hpp"

namespace callwright::file::rule {

bool trusted(Id owner, Id user) {
  return owner == user || owner == kRoot;
}

bool accessListLetsOthersWrite(std::string_view list, Id user) {
  // Little-endian; the cast to unsigned char keeps a byte above 0x7f from being sign-extended into
  // the higher bits.
  auto word16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(list[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(list[at + 1])) << 8;
  };
  auto word32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(word16(at)) | static_cast<std::uint32_t>(word16(at + 2))
                                                        << 16;
  };
  constexpr unsigned kNamedUser = 0x02, kNamedGroup = 0x08, kMask = 0x10, kWrite = 2;
  bool named = false;
  bool maskLets = true;
  // Entries of 8 bytes start after the 4-byte version; a cut-off last entry is passed over, and an
  // empty list gives false.
  for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
    unsigned tag = word16(at);
    unsigned permissions = word16(at + 2);
    std::uint32_t id = word32(at + 4);
    if (tag == kMask) maskLets = (permissions & kWrite) != 0;
    if ((permissions & kWrite) != 0 && ((tag == kNamedUser && id != user) || tag == kNamedGroup))
      named = true;
  }
  // The mask caps named entries and may come after them, so it is applied only here: user 1001
  // with permissions 6 under a mask of 4 cannot write.
  return named && maskLets;
}

bool othersMayWrite(const Folder& folder, Id user) {
  constexpr std::uint32_t kGroupOrOthersWrite = 0020 | 0002;
  if (!trusted(folder.owner, user)) return true;
  if ((folder.mode & kGroupOrOthersWrite) != 0) return true;
  switch (folder.list) {
    case Folder::List::kNone:
      return false;
    case Folder::List::kUnknown:
      return true;
    case Folder::List::kRead:
      break;
  }
  return accessListLetsOthersWrite(folder.listBytes, user);
}

bool othersMayChange(const Folder& folder, Id user) {
  constexpr std::uint32_t kSticky = 01000;
  if (!othersMayWrite(folder, user)) return false;
  // Root's folder with mode 01777 gives false here though othersMayWrite gives true; owned by a
  // stranger it gives true, since a sticky folder's owner can still rename what it holds.
  return !((folder.mode & kSticky) != 0 && trusted(folder.owner, user));
}

Refusal linkRefusal(Id owner, std::uint64_t names, Id user, bool othersMayChangeFolder) {
  if (!trusted(owner, user)) return Refusal::kForeignLink;
  if (names != 1) return Refusal::kLinkWithSecondName;
  if (othersMayChangeFolder) return Refusal::kLinkWhereOthersMayChange;
  return Refusal::kNone;
}

Refusal refusalFor(const Existing& file, Id user, bool othersMayWriteFolder) {
  if (file.kind == Existing::Kind::kFolder) return Refusal::kFolder;
  if (file.kind == Existing::Kind::kOther) return Refusal::kNotRegularFile;
  // Stricter than for links: root's own file is refused to user 1000 as well.
  if (file.owner != user)
    return user == kRoot ? Refusal::kForeignFileAsRoot : Refusal::kForeignFile;
  if (file.names != 1 && othersMayWriteFolder) return Refusal::kSecondName;
  return Refusal::kNone;
}

Id idOf(WindowsOwner owner) {
  switch (owner) {
    case WindowsOwner::kUser:
      return kWindowsUser;
    case WindowsOwner::kAdministratorsOrSystem:
      return kRoot;
    case WindowsOwner::kOther:
      break;
  }
  // 1001 equals neither kWindowsUser nor kRoot, so trusted fails for it.
  return kWindowsUser + 1;
}

bool othersMayChange(const WindowsFolder& folder) {
  switch (folder.list) {
    case WindowsFolder::List::kNone:
    case WindowsFolder::List::kUnknown:
      return true;
    case WindowsFolder::List::kRead:
      break;
  }
  // Add a file, remove or rename what the folder holds, change its list or
  // its owner, and the generic rights that include them.
  constexpr std::uint32_t kAddFile = 0x0002, kDeleteChild = 0x0040, kWriteList = 0x00040000,
                          kWriteOwner = 0x00080000, kGenericAll = 0x10000000,
                          kGenericWrite = 0x40000000;
  constexpr std::uint32_t kChanging =
      kAddFile | kDeleteChild | kWriteList | kWriteOwner | kGenericAll | kGenericWrite;
  // One matching entry settles it: rights 0x0041 match through kDeleteChild, 0x0001 alone does
  // not.
  for (const WindowsEntry& entry : folder.entries)
    if (entry.allows && !entry.inheritOnly && entry.who == WindowsOwner::kOther &&
        (entry.rights & kChanging) != 0)
      return true;
  return false;
}

}  // namespace callwright::file::rule

// The rule that decides whether a name on a POSIX system may be handed the
// script, as a table over the facts the system's calls find: no root, no
// other user, no mount needed, so every case runs on every machine. The
// file tests through the real system (script_target_test.cpp) show that
// the calls find those facts.
#include "file/target_rule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/access_list.hpp"

namespace callwright::file::rule {
namespace {

using testing::accessList;

constexpr Id kUser = 1000;
constexpr Id kOtherUser = 1001;

TEST(TargetRule, OnlyTheUsersOwnOrRootsIsTrusted) {
  EXPECT_TRUE(trusted(kUser, kUser));
  EXPECT_TRUE(trusted(kRoot, kUser));
  EXPECT_FALSE(trusted(kOtherUser, kUser));
}

// Tags: 0x01 owner, 0x02 a named user, 0x04 the group, 0x10 mask, 0x20
// others; permissions 7 rwx, 5 r-x.
const std::string kNamedOtherWrites =
    accessList({{0x01, 7}, {0x02, 7, kOtherUser}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
const std::string kNamedSelfWrites =
    accessList({{0x01, 7}, {0x02, 7, kUser}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
const std::string kMaskStopsIt =
    accessList({{0x01, 7}, {0x02, 7, kOtherUser}, {0x04, 5}, {0x10, 5}, {0x20, 5}});
const std::string kNamedGroupWrites =
    accessList({{0x01, 7}, {0x04, 5}, {0x08, 7, 50}, {0x10, 7}, {0x20, 5}});
const std::string kNamedOtherReads =
    accessList({{0x01, 7}, {0x02, 5, kOtherUser}, {0x04, 5}, {0x10, 7}, {0x20, 5}});

struct FolderCase {
  const char* name;
  Folder folder;
  bool othersMayWrite;
  bool othersMayChange;  // rename or replace the names already there
};

TEST(TargetRule, WhoElseMayWriteInAFolder) {
  using List = Folder::List;
  // One row a line: the table reads as one.
  // clang-format off
  const FolderCase cases[] = {
      {"the user's own, 0755", {kUser, 040755}, false, false},
      {"root's, 0755", {kRoot, 040755}, false, false},
      {"another user's, 0755", {kOtherUser, 040755}, true, true},
      {"the user's, group-writable (2775)", {kUser, 042775}, true, true},
      {"the user's, group-writable and sticky (3775)", {kUser, 043775}, true, false},
      {"a shared sticky folder of root's (1777)", {kRoot, 041777}, true, false},
      {"a sticky folder of another user's (1777)", {kOtherUser, 041777}, true, true},
      {"others may write (0757)", {kUser, 040757}, true, true},
      {"an access list that lets another user write", {kUser, 040755, List::kRead, kNamedOtherWrites}, true, true},
      {"the same, sticky", {kUser, 041755, List::kRead, kNamedOtherWrites}, true, false},
      {"an access list that names the user", {kUser, 040755, List::kRead, kNamedSelfWrites}, false, false},
      {"an access list whose mask takes write away", {kUser, 040755, List::kRead, kMaskStopsIt}, false, false},
      {"an access list that lets a group write", {kUser, 040755, List::kRead, kNamedGroupWrites}, true, true},
      {"an access list that lets another user read only", {kUser, 040755, List::kRead, kNamedOtherReads}, false, false},
      {"an access list that cannot be read", {kUser, 040755, List::kUnknown}, true, true},
  };
  // clang-format on
  for (const FolderCase& c : cases) {
    EXPECT_EQ(othersMayWrite(c.folder, kUser), c.othersMayWrite) << c.name;
    EXPECT_EQ(othersMayChange(c.folder, kUser), c.othersMayChange) << c.name;
  }
}

struct FileCase {
  const char* name;
  Existing file;
  bool othersMayWriteFolder;
  Refusal refusal;
};

TEST(TargetRule, WhatMayBeHandedTheScript) {
  using Kind = Existing::Kind;
  const FileCase cases[] = {
      {"the user's file of one name", {Kind::kRegular, kUser, 1}, false, Refusal::kNone},
      {"the user's file of one name, in a shared folder",
       {Kind::kRegular, kUser, 1},
       true,
       Refusal::kNone},
      {"a second name, where only the user writes",
       {Kind::kRegular, kUser, 2},
       false,
       Refusal::kNone},
      {"a second name, where others write", {Kind::kRegular, kUser, 2}, true, Refusal::kSecondName},
      {"another user's file", {Kind::kRegular, kOtherUser, 1}, false, Refusal::kForeignFile},
      {"root's file", {Kind::kRegular, kRoot, 1}, false, Refusal::kForeignFile},
      {"a folder", {Kind::kFolder, kUser, 2}, false, Refusal::kFolder},
      {"a pipe, a device or a socket", {Kind::kOther, kUser, 1}, false, Refusal::kNotRegularFile},
  };
  for (const FileCase& c : cases)
    EXPECT_EQ(refusalFor(c.file, kUser, c.othersMayWriteFolder), c.refusal) << c.name;
}

TEST(TargetRule, RootIsToldWhoseFileItIs) {
  EXPECT_EQ(refusalFor({Existing::Kind::kRegular, kUser, 1}, kRoot, false),
            Refusal::kForeignFileAsRoot);
  EXPECT_EQ(refusalFor({Existing::Kind::kRegular, kRoot, 1}, kRoot, false), Refusal::kNone);
}

struct LinkCase {
  const char* name;
  Id owner;
  std::uint64_t names;
  bool othersMayChangeFolder;
  Refusal refusal;
};

// A link is followed only where nobody else can have put it at the name.
TEST(TargetRule, WhichLinksAreFollowed) {
  const LinkCase cases[] = {
      {"the user's own, where only the user changes names", kUser, 1, false, Refusal::kNone},
      {"root's, where only the user changes names", kRoot, 1, false, Refusal::kNone},
      {"another user's", kOtherUser, 1, false, Refusal::kForeignLink},
      {"the user's own, where others may rename it", kUser, 1, true,
       Refusal::kLinkWhereOthersMayChange},
      {"root's, where others may rename it", kRoot, 1, true, Refusal::kLinkWhereOthersMayChange},
      {"the user's own with a second name", kUser, 2, false, Refusal::kLinkWithSecondName},
      {"root's with a second name", kRoot, 2, false, Refusal::kLinkWithSecondName},
  };
  for (const LinkCase& c : cases)
    EXPECT_EQ(linkRefusal(c.owner, c.names, kUser, c.othersMayChangeFolder), c.refusal) << c.name;
}

// Windows's owners, as its file seam finds them, against the same rule: the
// Administrators and SYSTEM stand where root stands.
TEST(TargetRule, WindowsOwnersMeetTheSameRule) {
  using Kind = Existing::Kind;
  const Id user = kWindowsUser;
  const Id self = idOf(WindowsOwner::kUser);
  const Id admins = idOf(WindowsOwner::kAdministratorsOrSystem);
  const Id other = idOf(WindowsOwner::kOther);
  EXPECT_EQ(refusalFor({Kind::kRegular, self, 1}, user, false), Refusal::kNone);
  EXPECT_EQ(refusalFor({Kind::kRegular, admins, 1}, user, false), Refusal::kForeignFile);
  EXPECT_EQ(refusalFor({Kind::kRegular, other, 1}, user, false), Refusal::kForeignFile);
  EXPECT_EQ(linkRefusal(self, 1, user, false), Refusal::kNone);
  EXPECT_EQ(linkRefusal(admins, 1, user, false), Refusal::kNone);
  EXPECT_EQ(linkRefusal(other, 1, user, false), Refusal::kForeignLink);
  EXPECT_EQ(linkRefusal(self, 2, user, false), Refusal::kLinkWithSecondName);
}

// A Windows folder's access list, as its file seam reads it: who else may
// change the names in it. Rights: 0x1200A9 read and list, 0x1301BF modify
// (which adds files), 0x1F01FF full control, 0x4 add a folder only, 0x40
// remove what it holds, 0x40000 change the list, 0x40000000 generic write.
TEST(TargetRule, WhoElseMayChangeAWindowsFolder) {
  using List = WindowsFolder::List;
  constexpr WindowsOwner kSelf = WindowsOwner::kUser;
  constexpr WindowsOwner kAdmins = WindowsOwner::kAdministratorsOrSystem;
  constexpr WindowsOwner kOther = WindowsOwner::kOther;
  struct Case {
    const char* name;
    List list;
    std::vector<WindowsEntry> entries;
    bool othersMayChange;
  };
  // One row a line: the table reads as one.
  // clang-format off
  const Case cases[] = {
      {"a profile's folder: the user, SYSTEM, the Administrators", List::kRead, {{true, false, 0x1F01FF, kSelf}, {true, false, 0x1F01FF, kAdmins}}, false},
      {"everyone may read and list", List::kRead, {{true, false, 0x1F01FF, kSelf}, {true, false, 0x1200A9, kOther}}, false},
      {"users may modify (a folder made under C:\\)", List::kRead, {{true, false, 0x1F01FF, kSelf}, {true, false, 0x1301BF, kOther}}, true},
      {"users may add a folder only (C:\\ itself)", List::kRead, {{true, false, 0x1F01FF, kSelf}, {true, false, 0x000004, kOther}}, false},
      {"another may remove what it holds", List::kRead, {{true, false, 0x000040, kOther}}, true},
      {"another may change the list", List::kRead, {{true, false, 0x040000, kOther}}, true},
      {"generic write for another", List::kRead, {{true, false, 0x40000000, kOther}}, true},
      {"modify handed down only, to what the folder holds", List::kRead, {{true, true, 0x1301BF, kOther}}, false},
      {"a deny does not count against an allow", List::kRead, {{false, false, 0x1301BF, kOther}, {true, false, 0x1301BF, kOther}}, true},
      {"a deny alone", List::kRead, {{false, false, 0x1301BF, kOther}}, false},
      {"no list at all: everyone may", List::kNone, {}, true},
      {"a list that cannot be read", List::kUnknown, {}, true},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(othersMayChange(WindowsFolder{c.list, c.entries}), c.othersMayChange) << c.name;
}

}  // namespace
}  // namespace callwright::file::rule

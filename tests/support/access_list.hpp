// POSIX access lists for the tests, in the form the kernel keeps them (the
// extended attribute system.posix_acl_access).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace callwright::testing {

// A POSIX access list as the kernel keeps it: a version, then each entry's
// tag, permissions and id.
struct Entry {
  std::uint16_t tag;  // 0x01 owner, 0x02 a named user, 0x04 the group, 0x10 mask, 0x20 others
  std::uint16_t permissions;
  std::uint32_t id = 0xffffffff;
};
inline std::string accessList(std::initializer_list<Entry> entries) {
  std::string list;
  auto add32 = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) list += static_cast<char>((value >> shift) & 0xff);
  };
  add32(2);  // the format's version
  for (const Entry& entry : entries) {
    add32(entry.tag | static_cast<std::uint32_t>(entry.permissions) << 16);
    add32(entry.id);
  }
  return list;
}

}  // namespace callwright::testing

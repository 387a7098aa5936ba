// The file seam on Windows: a replaced script, a new script readable by its
// owner alone, and the names that give access denied.
// aclapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <gtest/gtest.h>

#include "errors/run_error.hpp"
#include "script/script_writer.hpp"
#include "support/script_size.hpp"
#include "support/temp_dir.hpp"

namespace callwright {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The end of a run that fails: its exit code and message.
std::pair<int, std::string> writeIn(const TempDir& dir) {
  try {
    script::writeScript(Answers{}, dir.path().string());
    return {0, ""};
  } catch (const errors::RunEnded& end) {
    return {end.exitCode(), std::string(end.message())};
  }
}

TEST(FileWindows, AnExistingScriptIsReplacedWhole) {
  TempDir dir;
  writeFile(dir / "WILDCAT.SCR", std::string(10000, 'o'));
  EXPECT_EQ(writeIn(dir).first, 0);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), testing::kEmptyScriptBytes);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

bool underWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The user who runs the test, as a security identifier.
std::vector<unsigned char> currentUser() {
  HANDLE token = nullptr;
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    ::CloseHandle(token);
  }
  return user;
}

// Only its owner may do anything with a new script. On Windows itself the
// list is protected (nothing inherited from the folder) and names the user
// alone; Wine keeps no such flag and always lists SYSTEM too, so there the
// test asks that nobody else appear.
TEST(FileWindows, ANewScriptIsForItsOwnerAlone) {
  TempDir dir;
  ASSERT_EQ(writeIn(dir).first, 0);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW((dir / "WILDCAT.SCR").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  std::vector<unsigned char> user = currentUser();
  PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  unsigned char systemSid[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof systemSid;
  ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize));
  bool userHasAll = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &allowed->SidStart;
    bool isUser = ::EqualSid(sid, userSid);
    EXPECT_TRUE(isUser || (underWine() && ::EqualSid(sid, systemSid))) << "entry " << i;
    userHasAll = userHasAll || (isUser && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS);
  }
  EXPECT_TRUE(userHasAll);
  if (!underWine()) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    EXPECT_EQ(dacl->AceCount, 1);
  }
  ::LocalFree(descriptor);
}

TEST(FileWindows, AReadOnlyScriptOrADirectoryIsAccessDenied) {
  const std::string denied = "Runtime error 005 at 0001:0042.\r\n";
  {
    TempDir dir;
    writeFile(dir / "WILDCAT.SCR", "OLD SCRIPT\r\n");
    ASSERT_TRUE(::SetFileAttributesW((dir / "WILDCAT.SCR").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(writeIn(dir), std::make_pair(5, denied));
    EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), "OLD SCRIPT\r\n");
    ::SetFileAttributesW((dir / "WILDCAT.SCR").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  {
    TempDir dir;
    std::filesystem::create_directory(dir / "WILDCAT.SCR");
    EXPECT_EQ(writeIn(dir), std::make_pair(5, denied));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "WILDCAT.SCR"));
  }
}

}  // namespace
}  // namespace callwright

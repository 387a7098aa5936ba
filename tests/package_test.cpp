// The Debian package: built with cpack, unpacked into a scratch root, and
// the installed binary run end to end once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

TEST(Package, InstallsTheBinaryAndTheManualPage) {
  TempDir packages;
  TempDir root;
  std::string build = CALLWRIGHT_BUILD_DIR;
  ASSERT_EQ(std::system(("cpack -G DEB --config '" + build + "/CPackConfig.cmake' -B '" +
                         packages.path().string() + "' >/dev/null")
                            .c_str()),
            0);
  std::filesystem::path deb;
  for (const auto& entry : std::filesystem::directory_iterator(packages.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty());
  ASSERT_EQ(
      std::system(("dpkg-deb -x '" + deb.string() + "' '" + root.path().string() + "'").c_str()),
      0);

  // Debian's own checker has nothing to say about it: no error, no warning.
  std::string verdict = commandOutput("lintian --fail-on error,warning '" + deb.string() +
                                      "' 2>/dev/null; echo \"exit $?\"");
  EXPECT_EQ(verdict, "exit 0\n") << verdict;
  EXPECT_TRUE(std::filesystem::exists(root / "usr/share/doc/callwright/copyright"));
  EXPECT_TRUE(std::filesystem::exists(root / "usr/share/doc/callwright/changelog.gz"));
  EXPECT_TRUE(std::filesystem::exists(root / "usr/share/man/man1/callwright.1.gz"));

  std::filesystem::path binary = root / "usr/bin/callwright";
  ASSERT_TRUE(std::filesystem::exists(binary));
  struct stat info {};
  ASSERT_EQ(::stat(binary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  // "man callwright" finds and shows the page.
  std::string page = commandOutput("MANPATH='" + (root / "usr/share/man").string() +
                                   "' MANWIDTH=80 man -P cat callwright 2>&1");
  EXPECT_NE(page.find("callwright - write a Qmodem mail-run script"), std::string::npos) << page;
  EXPECT_NE(page.find("EXIT STATUS"), std::string::npos);

  TempDir work;
  PtySession session({.directory = work.path(), .binary = binary});
  Answers answers;
  answers.LogonName = "installed";
  EXPECT_EQ(completeRun(session, answers), 0);
  std::vector<std::string> lines = crlfLines(readFile(work / "WILDCAT.SCR"));
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[19], "ASSIGN      NAME         \"INSTALLED\"");
}

TEST(Package, CmakeInstallPutsBothUnderThePrefix) {
  TempDir prefix;
  ASSERT_EQ(std::system(("cmake --install '" + std::string(CALLWRIGHT_BUILD_DIR) + "' --prefix '" +
                         prefix.path().string() + "' >/dev/null")
                            .c_str()),
            0);
  EXPECT_TRUE(std::filesystem::exists(prefix / "bin/callwright"));
  // A plain install keeps the page as written, which man reads as it is.
  EXPECT_TRUE(std::filesystem::exists(prefix / "share/man/man1/callwright.1"));
}

}  // namespace
}  // namespace callwright::testing

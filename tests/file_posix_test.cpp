// The file seam on a POSIX system: the permissions of a new script, and
// errno values as the run-time error numbers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "file/file.hpp"
#include "script/script_writer.hpp"
#include "support/temp_dir.hpp"

namespace callwright {
namespace {

using testing::TempDir;

TEST(FilePosix, NewScriptIsPrivateAndNoTemporaryFileStays) {
  TempDir dir;
  script::writeScript(Answers{}, dir.path().string());
  struct stat info {};
  ASSERT_EQ(::stat((dir / "WILDCAT.SCR").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

TEST(FilePosix, ErrnoValuesMapToDosNumbers) {
  struct Case {
    int errnoValue;
    int number;
  };
  const Case cases[] = {{0, 0},        {ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},
                        {EACCES, 5},   {EPERM, 5},    {EROFS, 5},   {EISDIR, 5}, {ETXTBSY, 5},
                        {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {EIO, 101},  {EINVAL, 162}};
  for (const Case& c : cases)
    EXPECT_EQ(file::dosErrorNumber(c.errnoValue), c.number) << c.errnoValue;
}

}  // namespace
}  // namespace callwright

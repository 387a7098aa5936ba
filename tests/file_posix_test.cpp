// The file seam on a POSIX system: errno values as the run-time error
// numbers. (What a new or an old script becomes is the table of
// script_target_test.cpp.)
#include <gtest/gtest.h>

#include <cerrno>

#include "file/file.hpp"

namespace callwright {
namespace {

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

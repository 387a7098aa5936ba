// The README's pictures must be what the program draws now.
#include "pictures/pictures.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

TEST(Pictures, CommittedPicturesMatchTheScreens) {
  const std::filesystem::path folder = std::filesystem::path(CALLWRIGHT_SOURCE_DIR) / "pictures";
  auto pictures = pictures::readmePictures();
  ASSERT_EQ(pictures.size(), 3u);
  for (const auto& [name, svg] : pictures) {
    EXPECT_TRUE(svg == readFile(folder / name))
        << name << " no longer shows the program's screen; draw it again with "
        << "bash scripts/pictures.sh";
  }
}

}  // namespace
}  // namespace callwright::testing

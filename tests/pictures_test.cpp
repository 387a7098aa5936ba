// The README's pictures must be what the program draws now.
#include "pictures/pictures.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "scripted/maple_hill.hpp"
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

// The README walks through the same Maple Hill account that its pictures
// and the tests type: the table's answers, and the names it tells the user
// to use afterwards.
TEST(Pictures, TheReadmeWalksThroughTheSameAccount) {
  std::istringstream readme(readFile(std::filesystem::path(CALLWRIGHT_SOURCE_DIR) / "README.md"));
  // Each question's row: its answer in backquotes, or for the password,
  // which the README never prints, the words "your password".
  struct Row {
    bool password;
    std::string answer;
  };
  std::vector<Row> rows;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Question | Answer |") inTable = true;
    if (!inTable) continue;
    if (line.empty()) break;
    std::size_t open = line.find('`');
    std::size_t close = line.find('`', open + 1);
    bool password = line.find("| your password |") != std::string::npos;
    if (password)
      rows.push_back({true, ""});
    else if (open != std::string::npos && close != std::string::npos)
      rows.push_back({false, line.substr(open + 1, close - open - 1)});
  }
  ASSERT_EQ(rows.size(), scripted::kMapleHillTyped.size());
  // The fourth question is the password.
  constexpr std::size_t kPasswordQuestion = 3;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].password, i == kPasswordQuestion) << "question " << i + 1;
    if (!rows[i].password) {
      EXPECT_EQ(rows[i].answer, scripted::kMapleHillTyped[i]) << "question " << i + 1;
    }
  }
  std::string text = readFile(std::filesystem::path(CALLWRIGHT_SOURCE_DIR) / "README.md");
  std::string packet(scripted::kMapleHillTyped[2]);
  for (char& c : packet)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  EXPECT_NE(text.find("rename it to `" + packet + ".SCR`"), std::string::npos);
  EXPECT_NE(text.find("`QMODEM /S=" + packet + "`"), std::string::npos);
}

}  // namespace
}  // namespace callwright::testing

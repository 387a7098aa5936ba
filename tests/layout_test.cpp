// docs/developing.md's table of the source's folders says which folders each one uses;
// the code's includes must say the same, so that the table is the real
// picture of the layers and no include runs back up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_helpers.hpp"

namespace callwright::testing {
namespace {

const std::filesystem::path kSource(CALLWRIGHT_SOURCE_DIR);

// The folders each folder's sources include, other than itself.
std::set<std::string> includedBy(const std::string& folder) {
  std::set<std::string> used;
  const std::regex include(R"(#include "([a-z_]+)/)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".hpp" && extension != ".c") continue;
    const std::string text = readFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it)
      if ((*it)[1] != folder) used.insert((*it)[1]);
  }
  return used;
}

// The table's rows: folder, and the folders it names as used.
std::map<std::string, std::set<std::string>> tableRows() {
  std::map<std::string, std::set<std::string>> rows;
  std::istringstream readme(readFile(kSource / "docs/developing.md"));
  const std::regex row(R"(^\| `([a-z]+)/` \| .* \|([a-z, ]*)\|$)");
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    std::set<std::string> uses;
    std::istringstream names(match[2].str());
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty()) uses.insert(name);
    }
    rows[match[1]] = uses;
  }
  return rows;
}

TEST(Layout, ReadmeNamesWhatEachFolderOfTheProgramIncludes) {
  const auto rows = tableRows();
  // The program's own folders, bottom to top.
  const std::vector<std::string> program = {"dos",     "records",   "errors", "process",
                                            "console", "vt",        "file",   "terminal",
                                            "screens", "interview", "script", "app"};
  for (std::size_t at = 0; at < program.size(); ++at) {
    const std::string& folder = program[at];
    ASSERT_TRUE(rows.count(folder)) << folder << "/ has no row in the table of docs/developing.md";
    EXPECT_EQ(rows.at(folder), includedBy(folder)) << folder << "/";
    // No arrow runs back up: only folders listed before it.
    for (const std::string& used : includedBy(folder)) {
      auto position = std::find(program.begin(), program.end(), used) - program.begin();
      EXPECT_LT(static_cast<std::size_t>(position), at) << folder << "/ includes " << used << "/";
    }
  }
}

}  // namespace
}  // namespace callwright::testing

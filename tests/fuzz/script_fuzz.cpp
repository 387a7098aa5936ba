// Arbitrary answers, as the line editor can give them (bytes 32-255, at most
// 126 each), through the script writer onto a real disk. Holds: 129 lines;
// the file's size is 3580 bytes plus the length of every answer it holds
// (the mail packet's twice); and every line that carries an answer is its
// fixed text from the script's line table with the answer, whole, between.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/records.hpp"
#include "script/script_lines.hpp"
#include "script/script_writer.hpp"

namespace {

using callwright::Answers;

void check(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& workDirectory() {
  static const std::filesystem::path path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "callwright-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    return std::filesystem::path(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& fields = callwright::kAnswerFields;
  // Byte 10 separates the answers; bytes below 32 never reach an answer.
  Answers answers;
  std::size_t field = 0;
  for (std::size_t i = 0; i < size && field < 12; ++i) {
    unsigned char byte = data[i];
    if (byte == 10) {
      ++field;
    } else if (byte >= 32 && (answers.*fields[field]).size() < 126) {
      answers.*fields[field] += static_cast<char>(byte);
    }
  }
  callwright::script::writeScript(answers, workDirectory().string());
  std::ifstream in(workDirectory() / "WILDCAT.SCR", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  std::size_t expected = 3580;
  for (std::string Answers::*f : fields) {
    if (f != &Answers::QmodemDirectory) expected += (answers.*f).size();
  }
  expected += answers.MailPacket.size();
  check(bytes.size() == expected);

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find("\r\n", start);
    check(end != std::string::npos);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  check(lines.size() == 129);
  using callwright::script::ScriptLine;
  std::size_t number = 0;
  auto holds = [&](const ScriptLine& line) {
    const std::string& text = lines[number++];
    if (line.answer == nullptr) return;
    check(text == std::string(line.before) + answers.*line.answer + std::string(line.after));
  };
  for (const ScriptLine& line : callwright::script::kHeaderLines) holds(line);
  for (const ScriptLine& line : callwright::script::kCallProcedureLines) holds(line);
  check(lines[63] ==
        "WHEN           \"first name\"               \"*$NAME " + answers.Password + "^M^M\"");
  return 0;
}

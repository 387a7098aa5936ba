// The twelve questions, in the order they are asked.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace callwright::interview {

// A help line at column 16 of its row.
struct HelpLine {
  int row;
  TextWithAnswer text;
};

struct Question {
  std::string_view prompt;  // at (16, 10); the answer is typed one column after it
  std::string_view label;   // in double quotes on row 12, after `labelIndent` spaces
  int labelIndent;
  // Constant, like the rest of the table: no copy of it is made at start.
  std::initializer_list<HelpLine> help;
  std::string Answers::*answer;
  bool upperCased;
  bool masked = false;  // the password's echo is "*"
};

extern const std::array<Question, 12> Questions;

// Where the typed answer begins: one blank column after the prompt.
inline int answerColumn(const Question& question) {
  return 17 + static_cast<int>(question.prompt.size());
}

}  // namespace callwright::interview

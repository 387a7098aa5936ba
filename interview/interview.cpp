#include "interview/interview.hpp"

#include <string>

#include "screens/furniture.hpp"
#include "screens/welcome_screen.hpp"

namespace callwright::interview {

namespace {

using namespace screens;
using enum console::Colour;

constexpr int kPanelColumn = 16;
constexpr int kPromptRow = 10;
constexpr int kLabelRow = 12;

void drawQuestion(console::Console& console, const Question& question, const Answers& answers) {
  console.setBackground(kBlue);
  console.setForeground(kWhite);
  console.moveCursor(kPanelColumn, kPromptRow);
  console.writeText(question.prompt);

  console.setForeground(kYellow);
  console.moveCursor(kPanelColumn, kLabelRow);
  std::string label(static_cast<std::size_t>(question.labelIndent), ' ');
  label += '"';
  label += question.label;
  label += '"';
  console.writeText(label);

  for (const HelpLine& line : question.help) {
    console.moveCursor(kPanelColumn, line.row);
    console.writeText(expand(line.text, answers));
  }
}

// The question's text and the typed answer, on a panel cleared before.
void askOnClearedPanel(console::Console& console, const Question& question, Answers& answers) {
  drawQuestion(console, question, answers);
  // Still Yellow on Blue: the answer echoes in those colours.
  console.moveCursor(answerColumn(question), kPromptRow);
  std::string& answer = answers.*question.answer;
  answer = console.readLine(question.masked);
  if (question.upperCased) upperCase(answer);
}

// Rewrites the panel's side rows 9-16, wiping the box's inside.
void clearPanel(console::Console& console) {
  console.setBackground(kBlue);
  console.setForeground(kLightGreen);
  const std::string side = boxSideRow(kWelcomeBoxWidth);
  for (int row = kWelcomeBoxTop + 1; row <= kWelcomeBoxTop + kWelcomeBoxInnerRows; ++row) {
    console.moveCursor(kWelcomeBoxLeft, row);
    console.writeText(side);
  }
}

// Draws the question over a cleared panel and stores the typed answer.
void askQuestion(console::Console& console, const Question& question, Answers& answers) {
  clearPanel(console);
  askOnClearedPanel(console, question, answers);
}

}  // namespace

void upperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

void runInterview(console::Console& console, Answers& answers, const StartupFacts& facts) {
  clearPanel(console);
  drawStatusBar(console);
  showDateAndVersion(console, facts);
  // The first question's panel was cleared before the status bar was drawn.
  askOnClearedPanel(console, Questions.front(), answers);
  for (std::size_t i = 1; i < Questions.size(); ++i) askQuestion(console, Questions[i], answers);
  showEnterCue(console);
  waitForEnter(console);
}

}  // namespace callwright::interview

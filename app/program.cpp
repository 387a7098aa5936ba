/*
 * Carries one run through its phases in a fixed order, handing the same start-up facts to both
 * screens and the interview. One Answers object links the interview to the script writer and the
 * completion screen.
 */
#include "app/program.hpp"

#include "console/colours.hpp"
#include "interview/interview.hpp"
#include "screens/completion_screen.hpp"
#include "screens/welcome_screen.hpp"
#include "script/script_writer.hpp"

namespace callwright {

namespace {

// What the system reports, kept within the record's fields.
std::uint16_t clip16(int value) {
  // Clamped before the cast, which alone would wrap: 70000 would become 4464 instead of 65535.
  return static_cast<std::uint16_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}
std::uint8_t clip8(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Blue on Cyan on a blank screen, whatever the start-up colours were.
void setUpConsole(console::Console& console) {
  // The clear happens while the background is still black; Cyan is set only afterwards.
  console.setBackground(console::kBlack);
  console.clearScreen();
  console.setColourMode();
  console.setBackground(console::kCyan);
  console.setForeground(console::kBlue);
}

}  // namespace

StartupFacts readStartupFacts(console::Console& console) {
  StartupFacts facts;
  console::OsVersion version = console.osVersion();
  facts.OsMajor = clip8(version.major);
  facts.OsMinor = clip8(version.minor);
  console::Date date = console.currentDate();
  facts.Year = clip16(date.year);
  facts.Month = clip16(date.month);
  facts.Day = clip16(date.day);
  facts.DayOfWeek = clip16(date.dayOfWeek);
  return facts;
}

void runProgram(console::Console& console, const std::string& directory) {
  const StartupFacts facts = readStartupFacts(console);
  setUpConsole(console);
  screens::showWelcomeScreen(console, facts);
  Answers answers;
  interview::runInterview(console, answers, facts);
  // Comes after the whole interview, so a run that ends early during the questions never reaches
  // the writing.
  script::writeScript(answers, directory);
  screens::showCompletionScreen(console, answers, facts);
}

}  // namespace callwright

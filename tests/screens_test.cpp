// Every screen of a run, cell for cell, from the core with fixed facts.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/program.hpp"
#include "console/cp437.hpp"
#include "screens/furniture.hpp"
#include "scripted/scripted_machine.hpp"
#include "support/core_run.hpp"
#include "support/screen_text.hpp"
#include "support/temp_dir.hpp"

namespace callwright {
namespace {

using console::Screen;
using scripted::ScriptedMachine;
using testing::CoreRun;
using testing::runCore;
using testing::TempDir;
using testing::textAt;

void expectGolden(const std::string& name, const Screen& screen) {
  std::string actual = testing::colourLegend() + testing::screenText(screen);
  EXPECT_EQ(actual, testing::golden(name, actual)) << "golden " << name;
}

TEST(Screens, GoldensOfAWholeRun) {
  CoreRun run = runCore(testing::mapleHillTyped());
  ASSERT_EQ(run.waits.size(), 15u);
  expectGolden("welcome", run.waits[0]);
  expectGolden("question-1", run.waits[1]);
  expectGolden("question-5", run.waits[5]);
  expectGolden("end-of-interview", run.waits[13]);
  expectGolden("completion", run.waits[14]);
  expectGolden("exit", run.last);
}

// With a version text of 16 characters the Enter of the welcome wait
// scrolls the whole screen, and the interview draws over the shifted screen.
TEST(Screens, GoldenOfTheScrollAfterTheWelcomeWait) {
  CoreRun run = runCore(testing::mapleHillTyped(), {6, 22});
  ASSERT_EQ(run.waits.size(), 15u);
  expectGolden("welcome-6.22", run.waits[0]);
  expectGolden("question-1-6.22", run.waits[1]);
  expectGolden("exit-6.22", run.last);
}

// The date and version are read once, at start-up: a run that goes past
// midnight still shows the start-up date at its end.
TEST(Screens, DateAndVersionAreReadOnce) {
  TempDir dir;
  ScriptedMachine machine;
  machine.typeKeys("\r" + std::string(12, '\r') + "\r\r");
  console::Console console(machine);
  runProgram(console, dir.path().string());
  EXPECT_EQ(machine.dateReads, 1);
  EXPECT_EQ(machine.versionReads, 1);
}

TEST(Screens, StatusBarDateAndVersion) {
  struct Case {
    console::Date date;
    console::OsVersion version;
    std::string text;  // from column 2
    std::string versionText;
  };
  const Case cases[] = {
      {{1994, 1, 5, 3}, {5, 0}, "Wednesday, 1/5/1994", "DOS version 5.0"},
      {{2026, 12, 22, 3}, {6, 22}, "Wednesday, 12/22/2026", "DOS version 6.22"},
      {{2000, 10, 1, 0}, {255, 255}, "Sunday, 10/1/2000", "DOS version 255.255"},
  };
  for (const Case& c : cases) {
    ScriptedMachine machine;
    machine.date = c.date;
    machine.version = c.version;
    machine.typeKeys("\r");
    console::Console console(machine);
    StartupFacts facts = readStartupFacts(console);
    screens::drawStatusBar(console);
    screens::showEnterCue(console);
    screens::showDateAndVersion(console, facts);
    const Screen& screen = console.screen();
    EXPECT_EQ(textAt(screen, 2, 24, c.text.size()), c.text);
    EXPECT_EQ(screen.at(2, 24).attribute, 0x70);
    EXPECT_EQ(textAt(screen, 28, 24, 25), "Press <ENTER> to continue");
    EXPECT_EQ(screen.at(28, 24).attribute, 0xF4);
    EXPECT_EQ(textAt(screen, 65, 24, c.versionText.size()), c.versionText);
    // The cursor stands right after the version text, wrapping past column 80.
    int end = 65 + static_cast<int>(c.versionText.size());
    EXPECT_EQ(screen.column(), end > 80 ? end - 80 : end);
    EXPECT_EQ(screen.row(), end > 80 ? 25 : 24);
  }
}

}  // namespace
}  // namespace callwright

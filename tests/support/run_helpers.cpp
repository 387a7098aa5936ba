/*
 * Drives a whole interview through a PtySession and checks what it leaves behind. The reach
 * functions wait for a known text at a fixed place on the screen, and the answers are typed only
 * after that, so that keys do not run ahead of the program. completeRun passes the welcome screen
 * and hands over to finishRun, which can also take up a run at a later question. The rest compares
 * terminal modes and folder contents.
 */
#include "support/run_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "console/cp437.hpp"

namespace callwright::testing {

namespace {

// The prompts as the user sees them, in order, with the field each answers.
struct Prompt {
  const char* text;
  std::string Answers::*field;
};
// Question numbers count from 1 and index this table less one, so the order must be the program's,
// and finishRun's last number must match its length.
const Prompt kPrompts[] = {
    {"What is your Logon Name?", &Answers::LogonName},
    {"What is the BBS's Name?", &Answers::BbsName},
    {"What is the Mail Packet's name?", &Answers::MailPacket},
    {"What is your Logon Password?", &Answers::Password},
    {"Directory for the Mail Packet?", &Answers::QwkDirectory},
    {"Directory for the Replay Packet?", &Answers::ReplyDirectory},
    {"Directory Qmodem is in?", &Answers::QmodemDirectory},
    {"What is the Phone Number?", &Answers::PhoneNumber},
    {"What is your Baud Rate?", &Answers::BaudRate},
    {"Number of Retries?", &Answers::Retries},
    {"Mail Door Command?", &Answers::DoorCommand},
    {"Default Protocol?", &Answers::Protocol},
};

constexpr const char* kCue = "Press <ENTER> to continue";

}  // namespace

std::string typedForm(const std::string& cp437) {
  std::string utf8;
  // The terminal sends UTF-8, so each byte goes out as its glyph: 0x82, é in code page 437, is
  // typed as C3 A9.
  for (char byte : cp437)
    console::appendUtf8(utf8, console::glyphOf(static_cast<std::uint8_t>(byte)));
  return utf8;
}

bool reachWelcomeWait(PtySession& session) {
  return session.waitUntil([&] {
    // The cue also stands on later screens, so the title is needed to tell which wait this is. The
    // lengths are those of the two texts, 22 and 25.
    return session.textAt(29, 10, 22) == "Welcome to Callwright!" &&
           session.textAt(28, 24, 25) == kCue;
  });
}

bool reachQuestion(PtySession& session, int number) {
  // The number must be from 1 to 12; it is not checked here.
  const char* prompt = kPrompts[number - 1].text;
  return session.waitUntil([&] {
    return session.textAt(16, 10, static_cast<int>(std::string(prompt).size())) == prompt;
  });
}

bool reachFirstQuestion(PtySession& session) {
  if (!reachWelcomeWait(session)) return false;
  session.type("\r");
  return reachQuestion(session, 1);
}

bool reachInterviewEnd(PtySession& session) {
  return session.waitUntil([&] {
    // The last prompt alone would also match while its answer is awaited; the cue shows that the
    // answer was taken.
    return session.textAt(16, 10, 17) == "Default Protocol?" && session.textAt(28, 24, 25) == kCue;
  });
}

bool reachCompletionWait(PtySession& session) {
  return session.waitUntil([&] {
    return session.textAt(28, 17, 26) == "ENJOY - and Happy BBS'ing!" &&
           session.textAt(28, 24, 25) == kCue;
  });
}

void answerQuestion(PtySession& session, int number, const Answers& answers) {
  session.type(typedForm(answers.*kPrompts[number - 1].field) + "\r");
}

int completeRun(PtySession& session, const Answers& answers) {
  if (!reachWelcomeWait(session)) return session.waitForExit();
  session.type("\r");
  return finishRun(session, answers, 1);
}

// Expects the questions before fromQuestion to be answered already. When a screen does not come,
// the result is still the exit code: the program's own if it ended early, or -1 if it is still
// running after the wait.
int finishRun(PtySession& session, const Answers& answers, int fromQuestion) {
  for (int number = fromQuestion; number <= 12; ++number) {
    if (!reachQuestion(session, number)) return session.waitForExit();
    answerQuestion(session, number, answers);
  }
  if (!reachInterviewEnd(session)) return session.waitForExit();
  session.type("\r");
  if (!reachCompletionWait(session)) return session.waitForExit();
  session.type("\r");
  return session.waitForExit();
}

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened looks like a command that printed nothing; the command's exit
  // status is dropped as well.
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

void expectModesAsFound(const PtySession& session) {
  termios found = session.initialModes();
  termios left = session.modes();
  // Compared field by field without stopping, so a failure shows each group of modes that differs.
  EXPECT_EQ(left.c_iflag, found.c_iflag);
  EXPECT_EQ(left.c_oflag, found.c_oflag);
  EXPECT_EQ(left.c_cflag, found.c_cflag);
  EXPECT_EQ(left.c_lflag, found.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(left.c_cc[i], found.c_cc[i]) << "c_cc " << i;
}

void expectModesRestored(const PtySession& session) {
  expectModesAsFound(session);
  EXPECT_TRUE(session.view().cursorVisible());
}

std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> result;
  for (const std::string& name : dir.names()) {
    auto path = dir / name;
    // A folder is only marked as present; its contents are not looked into, so a change inside it
    // does not show.
    result[name] = std::filesystem::is_directory(path) ? "<dir>" : readFile(path);
  }
  return result;
}

}  // namespace callwright::testing

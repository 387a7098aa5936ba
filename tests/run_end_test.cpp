// Every end of a run as the user is told of it: the exit code, the run-time
// error message for standard output and the sentence for standard error.
// Each system's main writes out exactly these.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "errors/run_error.hpp"

namespace callwright {
namespace {

using errors::End;

struct EndCase {
  std::string_view name;
  errors::RunEnded end;
  int exitCode;
  std::string_view message;
  std::string_view sentence;
};

TEST(RunEnd, EachEndHasItsCodeMessageAndSentence) {
  const EndCase cases[] = {
      {"complete", errors::ended(End::kComplete), 0, "", ""},
      {"Ctrl-Break", errors::ended(End::kBreak), 255, "", ""},
      {"terminal lost", errors::ended(End::kTerminalLost), 129, "", ""},
      {"SIGTERM", errors::stopped(143), 143, "", ""},
      {"not started", errors::notStarted(1, "callwright needs a terminal to run in."), 1, "",
       "callwright needs a terminal to run in."},
      {"out of memory", errors::ended(End::kOutOfMemory), 203,
       "Runtime error 203 at 0001:00CB.\r\n",
       "callwright: the run ran out of memory (runtime error 203, heap overflow)."},
      {"library check", errors::ended(End::kLibraryCheck), 204,
       "Runtime error 204 at 0001:00E0.\r\n",
       "callwright: a check of the C++ library failed (runtime error 204)."},
      {"create, refused",
       errors::ioFailed(5, errors::kCreateScriptSite, "WILDCAT.SCR could not be written",
                        "a folder of that name is in the way"),
       5, "Runtime error 005 at 0001:0042.\r\n",
       "callwright: WILDCAT.SCR could not be written: a folder of that name is in the way (DOS "
       "error 5, access denied)."},
      {"room, no reason",
       errors::ioFailed(101, errors::kReserveScriptSite, "WILDCAT.SCR could not be written"), 101,
       "Runtime error 101 at 0001:0061.\r\n",
       "callwright: WILDCAT.SCR could not be written (DOS error 101, disk write error)."},
      {"write, critical error",
       errors::ioFailed(152, errors::kWriteScriptSite, "WILDCAT.SCR could not be written",
                        "the drive is not ready"),
       152, "Runtime error 152 at 0001:0086.\r\n",
       "callwright: WILDCAT.SCR could not be written: the drive is not ready (DOS error 152, "
       "drive not ready)."},
      {"flush, an unnamed number",
       errors::ioFailed(77, errors::kCloseScriptSite, "WILDCAT.SCR could not be written", "why"),
       77, "Runtime error 077 at 0001:00C5.\r\n",
       "callwright: WILDCAT.SCR could not be written: why (DOS error 77, unknown error)."},
      {"in place, other error",
       errors::ioFailed(162, errors::kReplaceScriptSite, "WILDCAT.SCR could not be written",
                        "I/O error"),
       162, "Runtime error 162 at 0001:00F3.\r\n",
       "callwright: WILDCAT.SCR could not be written: I/O error (DOS error 162, hardware "
       "failure)."},
      {"message only", errors::ioFailed(2, {0xBEEF, 0x0007}), 2,
       "Runtime error 002 at BEEF:0007.\r\n", ""},
  };
  for (const EndCase& row : cases) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(row.end.exitCode(), row.exitCode);
    EXPECT_EQ(row.end.message(), row.message);
    EXPECT_EQ(row.end.sentence(), row.sentence);
  }
}

// A start with too little memory for a run: the need rounded up to a KB,
// what there was rounded down, and a buffer too small for the sentence
// holds as much of it as fits.
TEST(RunEnd, TooLittleMemoryIsToldInWholeKb) {
  char out[160];
  EXPECT_EQ(errors::tooLittleMemorySentence(out, 48 * 1024 + 1023, 62 * 1024 + 1),
            "callwright: too little memory for a run: it needs 63 KB of free conventional "
            "memory, and there were 48 KB (runtime error 203, heap overflow).");
  char small[12];
  EXPECT_EQ(errors::tooLittleMemorySentence(small, 0, 0), "callwright:");
}

// Every address in the messages names one place: a user's report can say
// where the run stopped only if no two share one.
TEST(RunEnd, NoTwoSitesShareAnAddress) {
  const errors::IoSite sites[] = {errors::kCreateScriptSite, errors::kReserveScriptSite,
                                  errors::kWriteScriptSite,  errors::kCloseScriptSite,
                                  errors::kOutOfMemorySite,  errors::kLibraryCheckSite,
                                  errors::kReplaceScriptSite};
  for (std::size_t a = 0; a < std::size(sites); ++a)
    for (std::size_t b = a + 1; b < std::size(sites); ++b)
      EXPECT_FALSE(sites[a].segment == sites[b].segment && sites[a].offset == sites[b].offset)
          << a << " and " << b;
}

// An end thrown to main() keeps its texts, wherever they came from.
TEST(RunEnd, AnEndCopiedKeepsItsTexts) {
  errors::RunEnded end = errors::ended(End::kComplete);
  {
    std::string why = "the drive is not ready";
    end = errors::ioFailed(152, errors::kWriteScriptSite, "WILDCAT.SCR could not be written", why);
    why.assign(why.size(), 'x');
  }
  const errors::RunEnded copy = end;
  EXPECT_EQ(copy.message(), "Runtime error 152 at 0001:0086.\r\n");
  EXPECT_EQ(copy.sentence(),
            "callwright: WILDCAT.SCR could not be written: the drive is not ready (DOS error 152, "
            "drive not ready).");
}

}  // namespace
}  // namespace callwright

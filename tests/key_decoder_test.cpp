// Bytes from the terminal to the PC's keys, with time passed in.
#include "vt/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace callwright::console {

using namespace vt;
namespace {

using Millis = KeyDecoder::Millis;

struct Chunk {
  std::string bytes;
  int at;  // milliseconds
};

// Feeds each chunk at its time and takes the keys that are ready, then lets
// the terminal stay quiet for a while and takes the rest.
std::vector<int> decodeAll(const std::vector<Chunk>& chunks,
                           const CharacterSet& set = utf8CharacterSet()) {
  KeyDecoder decoder(set);
  std::vector<int> keys;
  int last = 0;
  for (const Chunk& chunk : chunks) {
    // Before each chunk, what the time since the last one has settled.
    while (auto key = decoder.next(Millis{chunk.at})) keys.push_back(*key);
    decoder.feed(chunk.bytes, Millis{chunk.at});
    while (auto key = decoder.next(Millis{chunk.at})) keys.push_back(*key);
    last = chunk.at;
  }
  while (auto key = decoder.next(Millis{last + 1000})) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, BytesToKeys) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"printable ASCII", {{"aZ ~", 0}}, {'a', 'Z', ' ', '~'}},
      {"CR is Enter", {{"\r", 0}}, {13}},
      {"LF is Enter", {{"\n", 0}}, {13}},
      {"CR LF is one Enter", {{"\r\n", 0}}, {13}},
      {"CR LF split over reads", {{"\r", 0}, {"\n", 5}}, {13}},
      {"LF CR is two", {{"\n\r", 0}}, {13, 13}},
      {"two CRs are two", {{"\r\r\n", 0}}, {13, 13}},
      {"DEL and BS are Backspace", {{"\x7f\x08", 0}}, {8, 8}},
      {"control keys pass through", {{"\x01\x04\x06\x13\t\x1a", 0}}, {1, 4, 6, 19, 9, 26}},
      {"UTF-8 e acute is 130", {{"\xC3\xA9", 0}}, {130}},
      {"box and shade glyphs", {{"\xE2\x96\x91\xE2\x95\x92", 0}}, {176, 213}},
      {"house glyph is 127", {{"\xE2\x8C\x82", 0}}, {127}},
      {"UTF-8 split over reads", {{"\xE2\x96", 0}, {"\x91", 10}}, {176}},
      {"no code page 437 form",
       {{"x\xE2\x82\xAC"
         "y",
         0}},
       {'x', 'y'}},  // euro sign
      {"emoji",
       {{"\xF0\x9F\x98\x80"
         "a",
         0}},
       {'a'}},
      {"control picture glyph is not a key", {{"\xE2\x98\xBA", 0}}, {}},  // smiley, byte 1
      {"stray continuation byte",
       {{"\x80"
         "a",
         0}},
       {'a'}},
      {"lead byte broken off",
       {{"\xC3"
         "a",
         0}},
       {'a'}},
      {"overlong slash",
       {{"\xC0\xAF"
         "b",
         0}},
       {'b'}},
      {"surrogate",
       {{"\xED\xA0\x80"
         "c",
         0}},
       {'c'}},
      {"lead byte left alone", {{"\xC3", 0}}, {}},
      {"lone ESC after the wait is Esc", {{"\x1b", 0}}, {27}},
      {"ESC ESC", {{"\x1b\x1b", 0}}, {27, 27}},
      {"cursor up", {{"\x1b[A", 0}}, {}},
      {"cursor keys between letters", {{"a\x1b[Db\x1b[1;5Cc", 0}}, {'a', 'b', 'c'}},
      {"function keys", {{"\x1bOP\x1b[15~\x1b[24~", 0}}, {}},
      {"home and end", {{"\x1b[H\x1b[F\x1b[1~\x1b[4~", 0}}, {}},
      {"sequence split over reads", {{"\x1b", 0}, {"[", 5}, {"2", 10}, {"4~x", 15}}, {'x'}},
      {"ESC then a sequence after the wait", {{"\x1b", 0}, {"[A", 80}}, {27, '[', 'A'}},
      {"alt with a letter",
       {{"\x1bx"
         "y",
         0}},
       {'y'}},
      {"alt with a UTF-8 letter",
       {{"\x1b\xC3\xA9"
         "z",
         0}},
       {'z'}},
      {"paste markers are swallowed, the text is kept",
       {{"\x1b[200~ab\r\x1b[201~", 0}},
       {'a', 'b', 13}},
      {"OSC answer", {{"\x1b]11;rgb:0000/0000/0000\x07q", 0}}, {'q'}},
      {"X10 mouse report, three bytes of any value",
       {{"ab\x1b[M !!cd\x1b[M\x1b[Mx", 0}},
       {'a', 'b', 'c', 'd', 'x'}},
      {"X10 mouse report split over reads",
       {{"a\x1b[M", 0}, {"1", 5}, {"2", 8}, {"3b", 10}},
       {'a', 'b'}},
      {"C1 CSI in UTF-8 is ESC [",
       {{"\xC2\x9B"
         "A"
         "b\xC2\x9B"
         "1;5D"
         "c",
         0}},
       {'b', 'c'}},
      {"C1 OSC ended by C1 ST in UTF-8",
       {{"\xC2\x9D"
         "0;title\xC2\x9C"
         "q",
         0}},
       {'q'}},
      {"other C1 controls are no key",
       {{"\xC2\x85"
         "a",
         0}},
       {'a'}},
      {"string ended by ESC backslash", {{"\x1bP1$r0m\x1b\\q", 0}}, {'q'}},
      {"unfinished CSI is dropped after the wait", {{"\x1b[12;", 0}, {"k", 200}}, {'k'}},
      {"CSI broken by a control byte", {{"\x1b[1\r", 0}}, {13}},
      {"endless CSI is dropped", {{"\x1b[" + std::string(300, '1') + "m" + "w", 0}}, {'w'}},
      {"overlong CSI goes on in a later chunk",
       {{"\x1b[" + std::string(300, '1'), 0}, {"1;2mw", 10}},
       {'w'}},
      {"overlong control string ended by BEL",
       {{"\x1b]" + std::string(1000, 'x') + "\x07q", 0}},
       {'q'}},
      {"overlong control string ended by ESC backslash over two chunks",
       {{"\x1b]" + std::string(1000, 'x') + "\x1b", 0}, {"\\q", 10}},
       {'q'}},
      {"text typed in later reads after an unfinished string is kept",
       {{"\x1b]0;title", 0}, {"ab", 20}, {"c", 40}},
       {'a', 'b', 'c'}},
      {"an unfinished string goes with the rest of its own read",
       {{"\x1b]0;title\x1b[A", 0}, {"d", 20}},
       {'d'}},
      {"overlong control string left unfinished, then quiet",
       {{"\x1bP" + std::string(1000, 'x'), 0}, {"k", 200}},
       {'k'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeAll(c.chunks), c.keys) << c.name;
}

// In a set of single bytes the C1 controls come as one byte each.
TEST(KeyDecoder, OneByteC1ControlsInASetOfSingleBytes) {
  const CharacterSet set = asciiCharacterSet();
  ASSERT_FALSE(set.utf8);
  EXPECT_EQ(decodeAll({{"\x9B"
                        "A"
                        "b\x9B"
                        "2"
                        "4~c",
                        0}},
                      set),
            (std::vector<int>{'b', 'c'}));
  EXPECT_EQ(decodeAll({{"\x9D"
                        "0;t\x9C"
                        "q\x8F"
                        "Pr",
                        0}},
                      set),
            (std::vector<int>{'q', 'r'}));
}

// A terminal's reply to a query (the cursor's place, its attributes),
// whichever form it comes in, is taken whole and dropped: never typed into
// an answer, where a password would keep it unseen behind asterisks.
TEST(KeyDecoder, TheTerminalsRepliesAreNoKeys) {
  const std::vector<int> typed = {'S', '3', 'c', 'r', '3', 't', 'P', 'W'};
  const char* replies[] = {"\x1b[10;49R",
                           "\xC2\x9B"
                           "10;49R",
                           "\x9B"
                           "10;49R",
                           "\x9B?64;1;2c", "\x1b[?64;1;2c"};
  for (const char* reply : replies) {
    const std::string bytes = std::string("S3cr") + reply + "3tPW";
    EXPECT_EQ(decodeAll({{bytes, 0}}), typed) << "UTF-8: " << bytes;
    if (std::string_view(reply).starts_with("\xC2")) continue;  // no C1 form in a set of bytes
    EXPECT_EQ(decodeAll({{bytes, 0}}, asciiCharacterSet()), typed) << "ASCII: " << bytes;
  }
}

// A control string that never ends, megabytes of it: the decoder holds no
// more than one sequence's worth, and the key after it still comes.
TEST(KeyDecoder, AnEndlessSequenceIsNotHeld) {
  KeyDecoder decoder;
  decoder.feed("\x1b]", Millis{0});
  const std::string chunk(4096, 'x');
  std::size_t most = 0;
  for (int i = 0; i < 4096; ++i) {  // 16 MB
    decoder.feed(chunk, Millis{i / 100});
    EXPECT_EQ(decoder.next(Millis{i / 100}), std::nullopt);
    most = std::max(most, decoder.held());
  }
  EXPECT_LE(most, 4096u + 256u);
  decoder.feed("k", Millis{1000});
  EXPECT_EQ(decoder.next(Millis{1000}), 'k');
}

TEST(KeyDecoder, LoneEscWaitsFiftyMilliseconds) {
  KeyDecoder decoder;
  decoder.feed("\x1b", Millis{1000});
  EXPECT_EQ(decoder.next(Millis{1000}), std::nullopt);
  EXPECT_EQ(decoder.waitTime(Millis{1020}), Millis{30});
  EXPECT_EQ(decoder.next(Millis{1049}), std::nullopt);
  EXPECT_EQ(decoder.next(Millis{1050}), 27);
  EXPECT_EQ(decoder.waitTime(Millis{1050}), std::nullopt);
}

TEST(KeyDecoder, ResetDropsWhatWasPending) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b[", Millis{0});
  EXPECT_EQ(decoder.next(Millis{0}), 'a');
  decoder.reset();
  decoder.feed("A", Millis{1});
  EXPECT_EQ(decoder.next(Millis{1}), 'A');  // not taken as the end of the sequence
}

}  // namespace
}  // namespace callwright::console

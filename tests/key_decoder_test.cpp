// Bytes from the terminal to the PC's keys, with time passed in.
#include "vt/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace callwright::console {

using namespace vt;
namespace {

using Millis = KeyDecoder::Millis;

// These tests feed raw terminal bytes to a KeyDecoder and compare the keys it gives back with
// fixed expectations. A table drives most of them through decodeAll, which plays timed chunks into
// one decoder; the later tests call feed and next themselves to check held input, the wait after
// ESC and reset. Every time is an argument, so no test sleeps, and the times passed to one decoder
// must not go backwards.
struct Chunk {
  std::string bytes;
  int at;  // milliseconds
};

// Feeds each chunk at its time and takes the keys that are ready, then lets
// the terminal stay quiet for a while and takes the rest.
std::vector<int> decodeAll(const std::vector<Chunk>& chunks,
                           const CharacterSet& set = utf8CharacterSet()) {
  // One decoder serves all the chunks, so a character or sequence cut at a chunk's end can be
  // completed by the next: E2 96 at 0 and 91 at 10 give the single key 176.
  KeyDecoder decoder(set);
  std::vector<int> keys;
  int last = 0;
  for (const Chunk& chunk : chunks) {
    // Before each chunk, what the time since the last one has settled.
    while (auto key = decoder.next(Millis{chunk.at})) keys.push_back(*key);
    // Feeding comes after the drain at the same time. With ESC at 0 and "[A" at 80, that drain has
    // already given 27, so '[' and 'A' follow as plain keys; with gaps of 5 ms the pieces still
    // join into one sequence.
    decoder.feed(chunk.bytes, Millis{chunk.at});
    while (auto key = decoder.next(Millis{chunk.at})) keys.push_back(*key);
    // The closing drain runs 1000 ms after this time, far past the 50 ms that a lone ESC waits, so
    // input still pending is settled as a key or dropped.
    last = chunk.at;
  }
  while (auto key = decoder.next(Millis{last + 1000})) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, BytesToKeys) {
  struct Case {
    const char* name;
    // Chunks must be listed in time order. A plain literal ends at its first NUL, so a case with a
    // zero byte would need a std::string built with a length.
    std::vector<Chunk> chunks;
    // The full expected result in order; an empty list means that the bytes must give no key
    // whatsoever.
    std::vector<int> keys;
  };
  // Literals are split where a hex escape is followed by a letter or digit that is itself a hex
  // digit: "\xC3a" would be read as one escape, not as C3 and then 'a'. In the mouse case, the
  // second report's three data bytes are themselves ESC [ M, so only the 'x' after them is a key.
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
  // The whole vectors are compared, so an extra, missing or reordered key fails the case; the name
  // tells which one, and the remaining cases still run.
  for (const Case& c : cases) EXPECT_EQ(decodeAll(c.chunks), c.keys) << c.name;
}

// In a set of single bytes the C1 controls come as one byte each.
TEST(KeyDecoder, OneByteC1ControlsInASetOfSingleBytes) {
  const CharacterSet set = asciiCharacterSet();
  // The expectations below hold only for a set of single bytes, so the test stops here if the set
  // is UTF-8.
  ASSERT_FALSE(set.utf8);
  // 9B stands for ESC [ here: 9B A and 9B 24~ are each swallowed whole, leaving 'b' and 'c'.
  EXPECT_EQ(decodeAll({{"\x9B"
                        "A"
                        "b\x9B"
                        "2"
                        "4~c",
                        0}},
                      set),
            (std::vector<int>{'b', 'c'}));
  // 9D opens a string that 9C closes, so "0;t" goes with it; 8F then takes the 'P' after it,
  // leaving 'q' and 'r'.
  EXPECT_EQ(decodeAll({{"\x9D"
                        "0;t\x9C"
                        "q\x8F"
                        "Pr",
                        0}},
                      set),
            (std::vector<int>{'q', 'r'}));
}

// Each key a terminal sends whole is one key: a function, editing or
// cursor key is none, the keypad's keys in the terminal's application mode
// type what they show. A row that names a version was captured from that
// terminal, typed at in the program's modes (and in the keypad's and
// cursor keys' application modes) under X; the others come from the
// terminal's terminfo entry and its key tables.
TEST(KeyDecoder, EveryTerminalsKeysAreOneKeyEach) {
  struct Case {
    const char* terminal;
    const char* name;
    std::string bytes;
    int key;  // -1 for no key
  };
  const Case cases[] = {
      {"linux", "F1", "\x1b[[A", -1},
      {"linux", "F2", "\x1b[[B", -1},
      {"linux", "F3", "\x1b[[C", -1},
      {"linux", "F4", "\x1b[[D", -1},
      {"linux", "F5", "\x1b[[E", -1},
      {"linux", "F6", "\x1b[17~", -1},
      {"linux", "F12", "\x1b[24~", -1},
      {"linux", "Shift-F1 (F13)", "\x1b[25~", -1},
      {"linux", "Shift-F10 (F20)", "\x1b[34~", -1},
      {"linux", "Home", "\x1b[1~", -1},
      {"linux", "Insert", "\x1b[2~", -1},
      {"linux", "Delete", "\x1b[3~", -1},
      {"linux", "End", "\x1b[4~", -1},
      {"linux", "Page Up", "\x1b[5~", -1},
      {"linux", "Page Down", "\x1b[6~", -1},
      {"linux", "keypad 5", "\x1b[G", -1},
      {"linux", "Pause", "\x1b[P", -1},
      {"linux", "Shift-Tab", "\x1b\t", -1},
      {"linux", "Alt-Up", "\x1b\x1b[A", -1},
      {"linux", "Alt-F1 of the interview's own (F1 with Alt as ESC)", "\x1b\x1b[[A", -1},
      {"xterm 379", "F1", "\x1bOP", -1},
      {"xterm 379", "F4", "\x1bOS", -1},
      {"xterm 379", "F5", "\x1b[15~", -1},
      {"xterm 379", "Shift-F1", "\x1b[1;2P", -1},
      {"xterm 379", "Ctrl-F5", "\x1b[15;5~", -1},
      {"xterm 379", "Shift-Ctrl-Alt-F12", "\x1b[24;8~", -1},
      {"xterm 379", "application cursor up", "\x1bOA", -1},
      {"xterm 379", "Ctrl-Up", "\x1b[1;5A", -1},
      {"xterm 379", "Home", "\x1bOH", -1},
      {"xterm 379", "End", "\x1bOF", -1},
      {"xterm 379", "Shift-Home", "\x1b[1;2H", -1},
      {"xterm 379", "keypad 5", "\x1bOE", -1},
      {"xterm 379", "Shift-Tab", "\x1b[Z", -1},
      {"xterm", "modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", -1},
      {"xterm 379", "keypad Enter", "\x1bOM", 13},
      {"xterm 379", "keypad *", "\x1bOj", '*'},
      {"xterm 379", "keypad +", "\x1bOk", '+'},
      {"xterm 379", "keypad -", "\x1bOm", '-'},
      {"xterm", "keypad .", "\x1bOn", '.'},
      {"xterm 379", "keypad /", "\x1bOo", '/'},
      {"xterm", "keypad 0", "\x1bOp", '0'},
      {"xterm", "keypad 9", "\x1bOy", '9'},
      {"xterm", "keypad =", "\x1bOX", '='},
      {"VTE 0.70.6", "Home", "\x1b[H", -1},
      {"VTE 0.70.6", "End", "\x1b[F", -1},
      {"VTE 0.70.6", "keypad 5", "\x1b[E", -1},
      {"VTE 0.70.6", "Alt-Shift-F1", "\x1b[1;4P", -1},
      {"VTE, older", "Shift-F1", "\x1bO1;2P", -1},
      {"konsole", "Shift-F1", "\x1bO2P", -1},
      {"konsole 22.12.3", "Ctrl-F4", "\x1bO5S", -1},
      {"kitty 0.26.5", "Shift-F3", "\x1b[1;2R", -1},
      {"kitty", "Ctrl-F3", "\x1b[13;5~", -1},
      {"kitty", "a key by its own protocol", "\x1b[97;5u", -1},
      {"kitty", "keypad key by its own protocol", "\x1b[57399u", -1},
      {"alacritty 0.11.0", "Shift-F12", "\x1b[24;2~", -1},
      {"alacritty 0.11.0", "Ctrl-Alt-Left", "\x1b[1;7D", -1},
      {"rxvt-unicode 9.30", "F1", "\x1b[11~", -1},
      {"rxvt-unicode 9.30", "Home", "\x1b[7~", -1},
      {"rxvt-unicode 9.30", "End", "\x1b[8~", -1},
      {"rxvt-unicode 9.30", "Shift-Insert", "\x1b[2$", -1},
      {"rxvt-unicode 9.30", "Shift-Delete", "\x1b[3$", -1},
      {"rxvt-unicode 9.30", "Shift-Home", "\x1b[7$", -1},
      {"rxvt-unicode 9.30", "Shift-Page Down", "\x1b[6$", -1},
      {"rxvt-unicode 9.30", "Shift-F11", "\x1b[23$", -1},
      {"rxvt-unicode 9.30", "Ctrl-Home", "\x1b[7^", -1},
      {"rxvt-unicode 9.30", "Ctrl-F1", "\x1b[11^", -1},
      {"rxvt-unicode 9.30", "Ctrl-Shift-Home", "\x1b[7@", -1},
      {"rxvt-unicode", "Ctrl-Shift-F1", "\x1b[23@", -1},
      {"rxvt-unicode 9.30", "Shift-Up", "\x1b[a", -1},
      {"rxvt-unicode 9.30", "Shift-Right", "\x1b[c", -1},
      {"rxvt-unicode 9.30", "Ctrl-Up", "\x1bOa", -1},
      {"rxvt-unicode 9.30", "Ctrl-Left", "\x1bOd", -1},
      {"rxvt-unicode 9.30", "keypad 5", "\x1bOu", '5'},
      {"rxvt-unicode 9.30", "Alt-F1", "\x1b\x1b[11~", -1},
      {"rxvt-unicode 9.30", "Alt-Shift-Delete", "\x1b\x1b[3$", -1},
      {"rxvt-unicode 9.30", "Alt-Ctrl-Up", "\x1b\x1bOa", -1},
      {"rxvt-unicode", "Alt-keypad Enter", "\x1b\x1bOM", -1},
      {"st 0.9", "Delete", "\x1b[P", -1},
      {"st 0.9", "Insert", "\x1b[4h", -1},
      {"st 0.9", "Shift-Insert", "\x1b[4l", -1},
      {"st 0.9", "Ctrl-Insert", "\x1b[L", -1},
      {"st 0.9", "Ctrl-Delete", "\x1b[M", -1},
      {"st 0.9", "Shift-Delete", "\x1b[2K", -1},
      {"st 0.9", "Shift-Home", "\x1b[2J", -1},
      {"st 0.9", "Ctrl-End", "\x1b[J", -1},
      {"st 0.9", "Shift-End", "\x1b[K", -1},
      {"tmux", "Home", "\x1b[1~", -1},
      {"tmux", "Alt-Up", "\x1b[1;3A", -1},
      {"tmux", "extended Ctrl-Tab", "\x1b[27;5;9~", -1},
      {"GNU screen", "End", "\x1b[4~", -1},
      {"GNU screen", "F2", "\x1bOQ", -1},
      {"any, bracketed paste's end", "paste end", "\x1b[201~", -1},
      // Captured forms of a kind that the rows above do not have.
      {"xterm 379", "Shift-keypad Enter (application keypad)", "\x1bO2M", 13},
      {"xterm 379", "Ctrl-keypad Enter (application keypad)", "\x1bO5M", 13},
      {"xterm 379", "Alt-keypad Enter (application keypad)", "\x1bO3M", -1},
      {"xterm 379", "Shift-keypad * (application keypad)", "\x1bO2j", '*'},
      {"xterm 379", "Shift-keypad / (application keypad)", "\x1bO2o", '/'},
      {"xterm 379", "Ctrl-keypad + (application keypad)", "\x1bO5k", -1},
      {"VTE 0.70.6", "Alt-keypad - (application keypad)", "\x1bO3m", -1},
      {"mlterm 3.9.0", "Shift-keypad + (application keypad)", "\x1bO0;2k", '+'},
      {"mlterm 3.9.0", "Ctrl-keypad * (application keypad)", "\x1bO0;5j", -1},
      {"xterm 379", "Alt-Tab (eight-bit Alt: C1 HTS, in UTF-8)", "\xC2\x89", -1},
      {"xterm 379", "Alt-Esc (eight-bit Alt: C1 CSI, in UTF-8)", "\xC2\x9B", -1},
      {"alacritty 0.11.0", "Alt-Enter", "\x1b\r", -1},
      {"alacritty 0.11.0", "Alt-Backspace", "\x1b\x7f", -1},
      {"st 0.9", "Alt-z", "\x1bz", -1},
      {"kitty 0.26.5", "Ctrl-keypad 1 with Num Lock (its own protocol, unasked)", "\x1b[57400;5u",
       -1},
  };
  for (const Case& c : cases) {
    std::vector<int> keys = {'a'};
    if (c.key >= 0) keys.push_back(c.key);
    keys.push_back('b');
    const std::string name = std::string(c.terminal) + " " + c.name;
    // Alone in its read, with keys before and after it in reads of their
    // own, as a person types them.
    EXPECT_EQ(decodeAll({{"a", 0}, {c.bytes, 200}, {"b", 400}}), keys) << name;
    // Typed ahead, in one read with the keys around it; st's Ctrl-Delete
    // is the start of a mouse report there, which is taken as one, and
    // xterm's Alt-Esc a sequence's start that the next letter ends.
    if (c.bytes != "\x1b[M" && c.bytes != "\xC2\x9B") {
      EXPECT_EQ(decodeAll({{"a" + c.bytes + "b", 0}}), keys) << name;
    }
  }
}

// A reply split anywhere, with a pause over the wait for a key's sequence
// between the pieces, is no key: the password typed around it is all that
// is kept.
TEST(KeyDecoder, ARepliesPiecesAfterAPauseAreNoKeys) {
  const std::string replies[] = {
      "\x1b[12;40R",                       // the cursor's place
      "\x1b[?64;1;2;6;9c",                 // its attributes (DA1)
      "\x1b[>41;380;0c",                   // its version (DA2)
      "\x1b]11;rgb:0000/0000/0000\x07",    // a colour, ended by BEL
      "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",  // a colour, ended by ST
      "\x1bP>|xterm(380)\x1b\\",           // its name and version (XTVERSION)
      "\x1bP1$r0m\x1b\\",                  // a setting (DECRQSS)
      "\x1b[?2026;2$y",                    // a mode (DECRQM)
  };
  const std::vector<int> typed = {'p', 'w', 'x', 'y'};
  for (const std::string& reply : replies)
    for (int pause : {80, 300, 450})
      for (std::size_t split = 1; split < reply.size(); ++split) {
        std::vector<Chunk> chunks = {{"p", 0},
                                     {"w", 100},
                                     {reply.substr(0, split), 200},
                                     {reply.substr(split), 200 + pause},
                                     {"x", 300 + pause},
                                     {"y", 400 + pause}};
        EXPECT_EQ(decodeAll(chunks), typed)
            << reply.substr(1) << " split at " << split << " with a pause of " << pause << " ms";
      }
}

// However many pieces: one byte a read, each after a pause.
TEST(KeyDecoder, AReplyInManyPiecesIsNoKey) {
  const std::string reply = "\x1b[?64;1;2;6;9c";
  std::vector<Chunk> chunks = {{"p", 0}, {"w", 100}};
  int at = 200;
  chunks.push_back({reply.substr(0, 3), at});  // ESC, its introducer and a byte together
  for (std::size_t i = 3; i < reply.size(); ++i) chunks.push_back({reply.substr(i, 1), at += 120});
  chunks.push_back({"x", at += 100});
  chunks.push_back({"y", at += 100});
  EXPECT_EQ(decodeAll(chunks), (std::vector<int>{'p', 'w', 'x', 'y'}));
}

// Where pauses tell a person's keys from a reply: beyond the reply wait, or
// before bytes that no reply holds, the sequence was all there was.
TEST(KeyDecoder, PausesThatEndASequence) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"a reply's rest after more than the reply wait is typing",
       {{"\x1b[12;", 0}, {"40R", 500}},
       {'4', '0', 'R'}},
      {"Esc, then more than the reply wait, then a reply's rest",
       {{"\x1b", 0}, {"[1R", 600}},
       {27, '[', '1', 'R'}},
      {"Esc and a letter typed later", {{"\x1b", 0}, {"q", 200}}, {27, 'q'}},
      {"Esc, then a key's sequence", {{"\x1b", 0}, {"\x1b[A", 200}, {"z", 300}}, {27, 'z'}},
      {"Esc, then a paste that no reply starts with",
       {{"\x1b", 0}, {"[ab", 200}},
       {27, '[', 'a', 'b'}},
      {"Alt-[ and a letter typed later", {{"\x1b[", 0}, {"k", 200}}, {'k'}},
      {"Alt-[, then a digit and a letter typed later",
       {{"\x1b[", 0}, {"1", 200}, {"a", 400}},
       {'1', 'a'}},
      {"an unfinished string, typing, then Enter",
       {{"\x1bP1", 0}, {"ok", 100}, {"\r", 200}},
       {'o', 'k', 13}},
      {"Alt-O and a letter typed later", {{"\x1bO", 0}, {"P", 200}}, {'P'}},
      {"a key's sequence and a control byte later", {{"\x1b[1;5", 0}, {"\r", 200}}, {13}},
      {"a string and a control byte later", {{"\x1b]11;rgb:00", 0}, {"\r", 200}}, {13}},
      {"st's Ctrl-Delete and letters typed later", {{"\x1b[M", 0}, {"abc", 200}}, {'a', 'b', 'c'}},
      {"a reply's rest, then typing in the same read",
       {{"\x1b[12;", 0}, {"40Rab", 200}},
       {'a', 'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.chunks), c.keys) << c.name;
    // The same when the decoder is not asked in between, as when the
    // program was busy: what counts is when the bytes came.
    KeyDecoder decoder;
    std::vector<int> keys;
    for (const Chunk& chunk : c.chunks) decoder.feed(chunk.bytes, Millis{chunk.at});
    while (auto key = decoder.next(Millis{c.chunks.back().at + 1000})) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << c.name << ", asked only at the end";
  }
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
  // The string is opened once, before the loop, so every 'x' that follows belongs to it and none
  // may come out as a key.
  decoder.feed("\x1b]", Millis{0});
  const std::string chunk(4096, 'x');
  std::size_t most = 0;
  for (int i = 0; i < 4096; ++i) {  // 16 MB
    // The clock moves only from 0 to 40 ms over the whole loop, so the string is never followed by
    // a quiet spell while it is still growing.
    decoder.feed(chunk, Millis{i / 100});
    EXPECT_EQ(decoder.next(Millis{i / 100}), std::nullopt);
    most = std::max(most, decoder.held());
  }
  // The limit is one chunk of 4096 bytes plus 256, however many chunks went in; a decoder that
  // kept the string would hold 16 MB.
  EXPECT_LE(most, 4096u + 256u);
  // This arrives 960 ms after the last chunk with no call to next in between, and must still count
  // as a key and not as more of the string.
  decoder.feed("k", Millis{1000});
  EXPECT_EQ(decoder.next(Millis{1000}), 'k');
}

// A lone ESC may begin a reply that comes in pieces: it is the Esc key
// once the terminal has been quiet for the reply wait, or at once when the
// next key comes.
TEST(KeyDecoder, LoneEscWaitsForTheReplyWait) {
  KeyDecoder decoder;
  decoder.feed("\x1b", Millis{1000});
  EXPECT_EQ(decoder.next(Millis{1000}), std::nullopt);
  EXPECT_EQ(decoder.waitTime(Millis{1020}), Millis{30});
  EXPECT_EQ(decoder.next(Millis{1050}), std::nullopt);
  EXPECT_EQ(decoder.waitTime(Millis{1050}), Millis{450});
  EXPECT_EQ(decoder.next(Millis{1499}), std::nullopt);
  EXPECT_EQ(decoder.next(Millis{1500}), 27);
  EXPECT_EQ(decoder.waitTime(Millis{1500}), std::nullopt);
}

TEST(KeyDecoder, EscThenAKeyIsEscAtOnce) {
  KeyDecoder decoder;
  decoder.feed("\x1b", Millis{0});
  EXPECT_EQ(decoder.next(Millis{100}), std::nullopt);
  decoder.feed("[", Millis{100});  // a person's [, alone in its read
  EXPECT_EQ(decoder.next(Millis{100}), std::nullopt);
  EXPECT_EQ(decoder.waitTime(Millis{100}), Millis{50});  // a moment for bytes that came with it
  EXPECT_EQ(decoder.next(Millis{150}), 27);
  EXPECT_EQ(decoder.next(Millis{150}), '[');
  decoder.feed("\x1b", Millis{200});
  decoder.feed("a", Millis{300});
  EXPECT_EQ(decoder.next(Millis{300}), 27);
  EXPECT_EQ(decoder.next(Millis{300}), 'a');
}

TEST(KeyDecoder, ResetDropsWhatWasPending) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b[", Millis{0});
  // Only 'a' is taken, so both a finished key, 'b', and an unfinished sequence are pending when
  // reset is called.
  EXPECT_EQ(decoder.next(Millis{0}), 'a');
  decoder.reset();
  // Had the sequence survived, this 'A' would complete a cursor key and give nothing; had 'b'
  // survived, it would come out first.
  decoder.feed("A", Millis{1});
  EXPECT_EQ(decoder.next(Millis{1}), 'A');  // not taken as the end of the sequence
}

}  // namespace
}  // namespace callwright::console

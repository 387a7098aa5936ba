// Turns the bytes a terminal sends into the keys of the PC's keyboard.
// Time is passed in, so a test can say how long the terminal stayed quiet.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "vt/character_set.hpp"

namespace callwright::vt {

class KeyDecoder {
 public:
  KeyDecoder() = default;
  // Typed characters beyond ASCII in this set (UTF-8 unless told otherwise).
  explicit KeyDecoder(const CharacterSet& characters)
      : utf8_(characters.utf8),
        typed_(characters.typed),
        character_(characters.character),
        decodeMultibyte_(characters.decodeMultibyte) {}

  using Millis = std::chrono::milliseconds;
  // A key's sequence comes whole, in one write: one left unfinished for
  // this long is dropped (Alt with a key that starts one, as Alt-[).
  static constexpr Millis kEscapeWait{50};
  // A terminal's reply (a cursor report, its attributes, a colour, its
  // version) may come in pieces over a slow link. A sequence that may still
  // be one is waited for across pauses shorter than this each, and up to
  // kLongestSequence bytes; only then is it dropped. A lone ESC may begin
  // one too: it is the Esc key once the next key comes (a byte that comes
  // alone, at a person's speed, or that no reply starts with), or when the
  // terminal has been quiet this long.
  static constexpr Millis kReplyWait{500};

  void feed(std::string_view bytes, Millis now);
  // The next key, or nothing until more bytes arrive or time passes.
  std::optional<std::uint8_t> next(Millis now);
  // How long to wait before next() can give up on an unfinished sequence.
  std::optional<Millis> waitTime(Millis now) const;
  void reset();
  // The bytes held for decoding: never much more than one read's worth.
  std::size_t held() const { return pending_.size(); }

 private:
  struct Step {
    enum Kind { kKey, kSwallow, kIncomplete } kind;
    std::size_t size;
    std::uint8_t key = 0;
  };
  // A pause that a sequence cannot span: the bytes before it were all of
  // the sequence there was.
  struct Pause {
    enum Kind { kNone, kUndecided, kBreaks } kind = kNone;
    std::size_t at = 0;
  };
  struct Read {
    std::uint64_t end;  // counted over the whole input
    Millis at;
  };
  // Sequences longer than this are no key; they are dropped, not held.
  static constexpr std::size_t kLongestSequence = 256;
  enum class Skipping { kNothing, kControlSequence, kControlString };

  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(pending_[head_ + i]); }
  std::size_t waiting() const { return pending_.size() - head_; }
  void take(std::size_t count);
  // Drops what is left of an overlong sequence; true while it goes on.
  bool skipOverlong();
  Step decode() const;
  // What starts a sequence here: ESC and the byte after it, or a C1
  // control of one character. `kind` is the byte after ESC in its ESC form
  // (0 for a C1 control that starts none); length 0 for no introducer.
  struct Introducer {
    unsigned char kind = 0;
    std::size_t length = 0;
  };
  Introducer introducer() const;
  Step decodeEscape() const;
  // The rest of a sequence of this kind, whose body starts at `body`.
  Step decodeSequence(unsigned char kind, std::size_t body) const;
  Step decodeUtf8(std::size_t start) const;
  bool startsSequence() const;
  // What goes of an unfinished sequence that is given up: all of it, but
  // a control string only with the read it came in (a terminal sends a
  // report in one write; what was typed in later reads is kept).
  std::size_t givenUp() const;
  bool allDigits(std::size_t from, std::size_t to) const;
  // Whether the first `length` bytes waiting are a terminal's reply, or its
  // beginning: the forms a key never takes, or never across a pause.
  bool fitsReply(std::size_t length) const;
  Pause pauseIn(std::size_t length, Millis now) const;
  // One character of the terminal's character set, from `start`.
  Step decodeCharacter(std::size_t start) const;

  std::string pending_;
  std::size_t head_ = 0;  // bytes of pending_ already taken
  // Counted over the whole input: bytes fed, bytes taken, and where and
  // when each read still pending came.
  std::uint64_t fed_ = 0;
  std::uint64_t taken_ = 0;
  std::deque<Read> reads_;
  Skipping skipping_ = Skipping::kNothing;
  bool skippedEscape_ = false;  // the last byte dropped was ESC
  Millis lastInput_{0};
  bool afterCarriageReturn_ = false;
  bool utf8_ = true;
  std::array<std::int16_t, 256> typed_{};
  std::array<bool, 256> character_{};
  int (*decodeMultibyte_)(const char*, std::size_t, char32_t&) = nullptr;
};

}  // namespace callwright::vt

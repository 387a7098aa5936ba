#include "vt/key_decoder.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/cp437.hpp"

namespace callwright::vt {

using namespace console;

namespace {

constexpr unsigned char kEsc = 0x1B;

// The length of a UTF-8 sequence from its first byte; 0 if it cannot start one.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The ESC form of a C1 control that starts a sequence (CSI is ESC [, and
// so on); 0 for the others.
unsigned char escapeFormOf(unsigned char c1) {
  switch (c1) {
    case 0x9B:
      return '[';
    case 0x8F:
      return 'O';
    case 0x9D:
      return ']';
    case 0x90:
      return 'P';
    case 0x9E:
      return '^';
    case 0x9F:
      return '_';
    case 0x98:
      return 'X';
    default:
      return 0;
  }
}

// The keypad in the terminal's application mode, SS3 and a letter: what
// the key types on the PC, whose keypad types digits with Num Lock on.
// The other SS3 keys (F1-F4, cursor keys, Home, End) are no key.
std::optional<std::uint8_t> keypadKey(unsigned char final) {
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j to SS3 y
  if (final == 'M') return 13;                                     // the keypad's Enter
  if (final == 'X') return '=';
  if (final >= 'j' && final <= 'y') return static_cast<std::uint8_t>(kKeypad[final - 'j']);
  return std::nullopt;
}

// The keypad in application mode with a modifier, SS3, its number and a
// letter, as xterm and VTE send Shift-keypad Enter (SS3 2 M) and mlterm
// Shift-keypad + (SS3 0 ; 2 k): the modifier is the last parameter. On the
// PC Shift leaves Enter and the operators as they are, and Ctrl-Enter is
// Enter too; the digits' keys may be cursor keys there, and Alt makes none.
std::optional<std::uint8_t> modifiedKeypadKey(std::string_view parameters, unsigned char final) {
  const std::string_view modifier = parameters.substr(parameters.rfind(';') + 1);
  const bool shift = modifier == "2";
  const bool ctrl = modifier == "5" || modifier == "6";
  if (final == 'M' && (shift || ctrl)) return 13;
  if (shift && std::string_view("jkmoX").find(static_cast<char>(final)) != std::string_view::npos)
    return keypadKey(final);
  return std::nullopt;
}

}  // namespace

bool KeyDecoder::allDigits(std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i)
    if (at(i) < '0' || at(i) > '9') return false;
  return true;
}

KeyDecoder::Introducer KeyDecoder::introducer() const {
  if (waiting() < 1) return {};
  unsigned char b = at(0);
  if (b == kEsc) return waiting() < 2 ? Introducer{} : Introducer{at(1), 2};
  // The one-character forms: U+0080 to U+009F in UTF-8, or a raw byte
  // in a set of single bytes (in one of several bytes it may lead one).
  if (utf8_ && b == 0xC2 && waiting() >= 2 && at(1) >= 0x80 && at(1) <= 0x9F)
    return {escapeFormOf(at(1)), 2};
  // A raw C1 byte, as a terminal switched to 8-bit replies (ESC SP G)
  // sends them whatever the locale: in UTF-8 no character starts with it,
  // so it can only be a control, and its sequence is dropped whole.
  if (utf8_ && b >= 0x80 && b <= 0x9F) return {escapeFormOf(b), 1};
  if (!utf8_ && decodeMultibyte_ == nullptr && b >= 0x80 && b <= 0x9F && !character_[b])
    return {escapeFormOf(b), 1};
  return {};
}

void KeyDecoder::feed(std::string_view bytes, Millis now) {
  // What was taken is let go of now and then, so that a long paste costs
  // the same for each byte.
  if (head_ > 4096 && head_ * 2 > pending_.size()) {
    pending_.erase(0, head_);
    head_ = 0;
  }
  // A dropped sequence that the terminal left unfinished ended when it
  // went quiet; what comes now starts afresh.
  if (skipping_ != Skipping::kNothing && waiting() == 0 && now - lastInput_ >= kEscapeWait)
    skipping_ = Skipping::kNothing;
  pending_.append(bytes);
  fed_ += bytes.size();
  if (!bytes.empty()) reads_.push_back({fed_, now});
  lastInput_ = now;
}

void KeyDecoder::reset() {
  pending_.clear();
  head_ = 0;
  taken_ = fed_;
  reads_.clear();
  skipping_ = Skipping::kNothing;
  afterCarriageReturn_ = false;
}

void KeyDecoder::take(std::size_t count) {
  head_ += count;
  taken_ += count;
  while (!reads_.empty() && reads_.front().end <= taken_) reads_.pop_front();
  if (head_ == pending_.size()) {
    pending_.clear();
    head_ = 0;
  }
}

bool KeyDecoder::skipOverlong() {
  while (skipping_ != Skipping::kNothing && waiting() > 0) {
    unsigned char c = at(0);
    if (skipping_ == Skipping::kControlSequence) {
      // Up to its final byte; a byte that cannot belong to it breaks it off.
      if (c >= 0x20 && c <= 0x3F) {
        take(1);
        continue;
      }
      if (c >= 0x40 && c <= 0x7E) take(1);
      skipping_ = Skipping::kNothing;
    } else {
      take(1);
      if (c == 0x07 || (skippedEscape_ && c == '\\')) skipping_ = Skipping::kNothing;
      skippedEscape_ = c == kEsc;
    }
  }
  return skipping_ != Skipping::kNothing;
}

std::optional<KeyDecoder::Millis> KeyDecoder::waitTime(Millis now) const {
  if (waiting() == 0) return std::nullopt;
  Millis waited = now - lastInput_;
  if (waited < kEscapeWait) return kEscapeWait - waited;
  // What may still become a reply is waited for longer.
  if (skipping_ == Skipping::kNothing && startsSequence() && fitsReply(waiting()) &&
      pauseIn(waiting(), now).kind == Pause::kNone && waited < kReplyWait)
    return kReplyWait - waited;
  return Millis{0};
}

std::optional<std::uint8_t> KeyDecoder::next(Millis now) {
  while (waiting() > 0) {
    if (skipOverlong()) break;
    if (waiting() == 0) break;
    Step step = decode();
    if (step.kind == Step::kIncomplete && waiting() >= kLongestSequence) {
      // Longer than any key or reply: whatever follows, it is dropped as
      // it comes, without being held.
      Introducer sequence = introducer();
      skipping_ = sequence.kind == '[' ? Skipping::kControlSequence : Skipping::kControlString;
      skippedEscape_ = false;
      take(sequence.length);
      afterCarriageReturn_ = false;
      continue;
    }
    if (startsSequence()) {
      // A sequence that a pause broke off: a key's would not pause, nor a
      // reply's before bytes that no reply holds.
      Pause pause = pauseIn(step.size, now);
      if (pause.kind == Pause::kUndecided) return std::nullopt;
      if (pause.kind == Pause::kBreaks) {
        // What came before the first pause was the sequence; what came
        // after it is decoded afresh.
        afterCarriageReturn_ = false;
        bool loneEscape = pause.at == 1 && at(0) == kEsc;
        take(std::min(pause.at, givenUp()));
        if (loneEscape) return kEsc;
        continue;
      }
    }
    if (step.kind == Step::kIncomplete) {
      Millis wait = startsSequence() && fitsReply(waiting()) ? kReplyWait : kEscapeWait;
      if (now - lastInput_ < wait) return std::nullopt;
      // The terminal has gone quiet in the middle: a lone ESC was the Esc
      // key, anything else unfinished is given up.
      bool loneEscape = waiting() == 1 && at(0) == kEsc;
      take(givenUp());
      afterCarriageReturn_ = false;
      if (loneEscape) return kEsc;
      continue;
    }
    bool wasCarriageReturn = step.kind == Step::kKey && at(0) == '\r';
    take(step.size);
    afterCarriageReturn_ = wasCarriageReturn;
    if (step.kind == Step::kKey) return step.key;
  }
  // The terminal went quiet in the middle of a dropped sequence.
  if (skipping_ != Skipping::kNothing && now - lastInput_ >= kEscapeWait)
    skipping_ = Skipping::kNothing;
  return std::nullopt;
}

std::size_t KeyDecoder::givenUp() const {
  Introducer sequence = introducer();
  bool string = sequence.kind != 0 && sequence.kind != '[' && sequence.kind != 'O';
  if (string && !reads_.empty()) return static_cast<std::size_t>(reads_.front().end - taken_);
  return waiting();
}

bool KeyDecoder::startsSequence() const {
  return at(0) == kEsc || introducer().length > 0;
}

// The replies a terminal gives: control sequences that start with a
// parameter byte and end in a reply's final byte (the cursor's place R, its
// attributes c, a status n, a mode y, the window t, the keyboard's flags u,
// its parameters x, a mouse report M or m), and control strings (colours,
// titles, its version) whose bodies hold no control but their terminator.
bool KeyDecoder::fitsReply(std::size_t length) const {
  std::size_t body = 2;
  unsigned char kind = 0;
  if (at(0) == kEsc) {
    if (length < 2) return true;  // a lone ESC may begin any of them
    kind = at(1);
  } else {
    Introducer c1 = introducer();
    kind = c1.kind;
    body = c1.length;
  }
  if (kind == 0 || kind == 'O' ||
      std::string_view("[]P_^X").find(static_cast<char>(kind)) == std::string_view::npos)
    return false;
  if (length <= body) return true;
  unsigned char first = at(body);
  if (kind == '[') {
    if (first < 0x30 || first > 0x3F) return false;
    for (std::size_t i = body + 1; i < length; ++i) {
      unsigned char c = at(i);
      if (c >= 0x20 && c <= 0x3F) continue;
      return i + 1 == length &&
             std::string_view("RcntuxyMm").find(static_cast<char>(c)) != std::string_view::npos;
    }
    return true;
  }
  if (kind == ']' && !(first >= '0' && first <= '9') && first != 'l' && first != 'L') return false;
  if (kind == 'P' && (first < 0x20 || first > 0x3F)) return false;
  for (std::size_t i = body; i < length; ++i) {
    unsigned char c = at(i);
    if (c == 0x07) return i + 1 == length;
    if (c == kEsc) return i + 1 == length || (i + 2 == length && at(i + 1) == '\\');
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Whether a pause within the sequence's first `length` bytes is one that no
// reply would have: one of kReplyWait or more, or one after which the bytes
// no longer fit a reply. After a lone ESC the bytes must also come
// together, at a machine's speed: two or more at once. A pause that breaks
// the sequence gives where the first pause came.
KeyDecoder::Pause KeyDecoder::pauseIn(std::size_t length, Millis now) const {
  std::size_t first = 0;  // where the first pause came
  for (std::size_t r = 0; r + 1 < reads_.size(); ++r) {
    auto boundary = static_cast<std::size_t>(reads_[r].end - taken_);
    if (boundary >= length) break;
    Millis gap = reads_[r + 1].at - reads_[r].at;
    if (gap < kEscapeWait) continue;
    if (first == 0) first = boundary;
    if (gap >= kReplyWait) return {Pause::kBreaks, first};
    // The bytes that came together after the pause.
    std::size_t burstEnd = waiting();
    bool open = now - lastInput_ < kEscapeWait;
    for (std::size_t s = r + 1; s + 1 < reads_.size(); ++s)
      if (reads_[s + 1].at - reads_[s].at >= kEscapeWait) {
        burstEnd = static_cast<std::size_t>(reads_[s].end - taken_);
        open = false;
        break;
      }
    if (!fitsReply(std::min(length, burstEnd))) return {Pause::kBreaks, first};
    if (boundary == 1 && at(0) == kEsc && burstEnd - boundary < 2)
      return open ? Pause{Pause::kUndecided} : Pause{Pause::kBreaks, 1};
  }
  return {};
}

KeyDecoder::Step KeyDecoder::decode() const {
  unsigned char b = at(0);
  if (b == kEsc) return decodeEscape();
  if (b == '\r') return {Step::kKey, 1, 13};
  // LF is Enter too, but the LF of a CR LF pair is part of the same Enter.
  if (b == '\n') return afterCarriageReturn_ ? Step{Step::kSwallow, 1} : Step{Step::kKey, 1, 13};
  if (b == 0x7F || b == 0x08) return {Step::kKey, 1, 8};
  if (b < 0x80) return {Step::kKey, 1, b};
  if (Introducer c1 = introducer(); c1.length > 0) {
    if (c1.kind != 0) return decodeSequence(c1.kind, c1.length);
    return {Step::kSwallow, c1.length};  // another C1 control: no key
  }
  return decodeCharacter(0);
}

KeyDecoder::Step KeyDecoder::decodeCharacter(std::size_t start) const {
  if (utf8_) return decodeUtf8(start);
  if (decodeMultibyte_ != nullptr) {
    // A character of several bytes is taken, or dropped, whole: a trail
    // byte is never a letter of its own.
    char32_t character = 0;
    std::size_t size = waiting() - start;
    int length = decodeMultibyte_(pending_.data() + head_ + start, size, character);
    if (length == 0) return {Step::kIncomplete, size};
    if (length < 0) return {Step::kSwallow, 1};
    auto taken = static_cast<std::size_t>(length);
    if (auto byte = byteOf(character)) return {Step::kKey, taken, *byte};
    return {Step::kSwallow, taken};
  }
  std::int16_t typed = typed_[at(start)];
  if (typed < 0) return {Step::kSwallow, 1};  // no such character on the PC
  return {Step::kKey, 1, static_cast<std::uint8_t>(typed)};
}

KeyDecoder::Step KeyDecoder::decodeEscape() const {
  const std::size_t size = waiting();
  if (size == 1) return {Step::kIncomplete, 1};
  unsigned char kind = at(1);
  if (kind == '[' || kind == 'O' || kind == ']' || kind == 'P' || kind == '_' || kind == '^' ||
      kind == 'X')
    return decodeSequence(kind, 2);
  if (kind == kEsc) {
    // Alt with a key that sends a sequence, as rxvt-unicode and the Linux
    // console send it: ESC before the key's own sequence, all at once.
    if (size >= 3 && (at(2) == '[' || at(2) == 'O')) {
      Step key = decodeSequence(at(2), 3);
      return key.kind == Step::kKey ? Step{Step::kSwallow, key.size} : key;
    }
    return {Step::kKey, 1, kEsc};  // Esc pressed twice
  }
  if (kind >= 0x80) {
    // Alt with a character beyond ASCII.
    Step character = decodeCharacter(1);
    if (character.kind == Step::kIncomplete) return character;
    return {Step::kSwallow, 1 + character.size};
  }
  return {Step::kSwallow, 2};  // Alt with an ASCII key
}

KeyDecoder::Step KeyDecoder::decodeSequence(unsigned char kind, std::size_t body) const {
  const std::size_t size = waiting();
  if (kind == '[') {
    // An X10 mouse report, CSI M and three bytes of any value, from a
    // terminal that an earlier program left reporting the mouse.
    if (size > body && at(body) == 'M')
      return size < body + 4 ? Step{Step::kIncomplete, size} : Step{Step::kSwallow, body + 4};
    // The Linux console's F1-F5: CSI [ and a letter.
    if (size > body && at(body) == '[') {
      if (size < body + 2) return {Step::kIncomplete, size};
      unsigned char c = at(body + 1);
      return {Step::kSwallow, c >= 0x40 && c <= 0x7E ? body + 2 : body + 1};
    }
    // CSI: parameter and intermediate bytes, then one final byte. Cursor
    // keys, function keys, Home, End and paste markers all take this form.
    for (std::size_t i = body; i < size; ++i) {
      unsigned char c = at(i);
      if (c >= 0x40 && c <= 0x7E) return {Step::kSwallow, i + 1};
      if (c < 0x20 || c > 0x3F) return {Step::kSwallow, i};  // broken off: drop what came
      // rxvt-unicode's shifted editing keys end in $ after one number
      // (Shift-Delete is CSI 3 $), where a sequence would go on.
      if (c == '$' && i > body && allDigits(body, i)) return {Step::kSwallow, i + 1};
    }
    return {Step::kIncomplete, size};
  }
  if (kind == 'O') {
    // SS3: a final byte, after parameters where a modifier is sent (F1-F4,
    // and the cursor keys and keypad in the terminal's application modes;
    // konsole's Shift-F1 is SS3 2 P). The keypad's keys type what they show.
    for (std::size_t i = body; i < size; ++i) {
      unsigned char c = at(i);
      if (c >= 0x30 && c <= 0x3F) continue;
      if (c < 0x40 || c > 0x7E) return {Step::kSwallow, i};  // broken off
      if (i == body)
        if (std::optional<std::uint8_t> key = keypadKey(c)) return {Step::kKey, i + 1, *key};
      const std::string_view parameters(pending_.data() + head_ + body, i - body);
      if (std::optional<std::uint8_t> key = modifiedKeypadKey(parameters, c))
        return {Step::kKey, i + 1, *key};
      return {Step::kSwallow, i + 1};
    }
    return {Step::kIncomplete, size};
  }
  // A control string, ended by BEL or ESC backslash (or its one-character
  // form, ST).
  for (std::size_t i = body; i < size; ++i) {
    unsigned char c = at(i);
    if (c == 0x07) return {Step::kSwallow, i + 1};
    if (c == kEsc && i + 1 < size && at(i + 1) == '\\') return {Step::kSwallow, i + 2};
    if (utf8_ && c == 0xC2 && i + 1 < size && at(i + 1) == 0x9C) return {Step::kSwallow, i + 2};
    if (!utf8_ && decodeMultibyte_ == nullptr && c == 0x9C) return {Step::kSwallow, i + 1};
  }
  return {Step::kIncomplete, size};
}

KeyDecoder::Step KeyDecoder::decodeUtf8(std::size_t start) const {
  const std::size_t size = waiting();
  unsigned char lead = at(start);
  std::size_t length = utf8Length(lead);
  if (length == 0) return {Step::kSwallow, 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (start + i >= size) return {Step::kIncomplete, size - start};
    unsigned char c = at(start + i);
    bool valid = (c & 0xC0) == 0x80;
    // Second bytes that would make an overlong form, a surrogate or a code
    // point past U+10FFFF.
    if (i == 1 && lead == 0xE0 && c < 0xA0) valid = false;
    if (i == 1 && lead == 0xED && c > 0x9F) valid = false;
    if (i == 1 && lead == 0xF0 && c < 0x90) valid = false;
    if (i == 1 && lead == 0xF4 && c > 0x8F) valid = false;
    if (!valid) return {Step::kSwallow, 1};  // drop the lead; the byte after it starts afresh
    code = (code << 6) | (c & 0x3F);
  }
  if (auto byte = byteOf(code)) return {Step::kKey, length, *byte};
  return {Step::kSwallow, length};  // no such character on the PC
}

}  // namespace callwright::vt

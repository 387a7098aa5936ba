#include "console/key_decoder.hpp"

#include "console/cp437.hpp"

namespace callwright::console {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The length of a UTF-8 sequence from its first byte; 0 if it cannot start one.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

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
  lastInput_ = now;
}

void KeyDecoder::reset() {
  pending_.clear();
  head_ = 0;
  skipping_ = Skipping::kNothing;
  afterCarriageReturn_ = false;
}

void KeyDecoder::take(std::size_t count) {
  head_ += count;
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
  return waited >= kEscapeWait ? Millis{0} : kEscapeWait - waited;
}

std::optional<std::uint8_t> KeyDecoder::next(Millis now) {
  while (waiting() > 0) {
    if (skipOverlong()) break;
    if (waiting() == 0) break;
    Step step = decode();
    if (step.kind == Step::kIncomplete && waiting() >= kLongestSequence) {
      // Longer than any key sends: no key, whatever follows. The rest of it
      // is dropped as it comes, without being held.
      skipping_ = at(1) == '[' ? Skipping::kControlSequence : Skipping::kControlString;
      skippedEscape_ = false;
      take(2);
      afterCarriageReturn_ = false;
      continue;
    }
    if (step.kind == Step::kIncomplete) {
      if (now - lastInput_ < kEscapeWait) return std::nullopt;
      // The terminal has gone quiet in the middle: a lone ESC was the Esc
      // key, anything else unfinished is dropped.
      bool loneEscape = waiting() == 1 && at(0) == kEsc;
      take(waiting());
      afterCarriageReturn_ = false;
      if (loneEscape) return kEsc;
      return std::nullopt;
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

KeyDecoder::Step KeyDecoder::decode() const {
  unsigned char b = at(0);
  if (b == kEsc) return decodeEscape();
  if (b == '\r') return {Step::kKey, 1, 13};
  // LF is Enter too, but the LF of a CR LF pair is part of the same Enter.
  if (b == '\n') return afterCarriageReturn_ ? Step{Step::kSwallow, 1} : Step{Step::kKey, 1, 13};
  if (b == 0x7F || b == 0x08) return {Step::kKey, 1, 8};
  if (b < 0x80) return {Step::kKey, 1, b};
  return decodeCharacter(0);
}

KeyDecoder::Step KeyDecoder::decodeCharacter(std::size_t start) const {
  if (utf8_) return decodeUtf8(start);
  std::int16_t typed = typed_[at(start)];
  if (typed < 0) return {Step::kSwallow, 1};  // no such character on the PC
  return {Step::kKey, 1, static_cast<std::uint8_t>(typed)};
}

KeyDecoder::Step KeyDecoder::decodeEscape() const {
  const std::size_t size = waiting();
  if (size == 1) return {Step::kIncomplete, 1};
  unsigned char kind = at(1);
  if (kind == '[') {
    // CSI: parameter and intermediate bytes, then one final byte. Cursor
    // keys, function keys, Home, End and paste markers all take this form.
    for (std::size_t i = 2; i < size; ++i) {
      unsigned char c = at(i);
      if (c >= 0x40 && c <= 0x7E) return {Step::kSwallow, i + 1};
      if (c < 0x20 || c > 0x3F) return {Step::kSwallow, i};  // broken off: drop what came
    }
    return {Step::kIncomplete, size};
  }
  if (kind == 'O') {
    // SS3: one more byte (F1-F4 and the keypad on many terminals).
    if (size < 3) return {Step::kIncomplete, size};
    unsigned char c = at(2);
    return {Step::kSwallow, c >= 0x20 && c <= 0x7E ? 3u : 2u};
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    // A control string, ended by BEL or ESC backslash.
    for (std::size_t i = 2; i < size; ++i) {
      unsigned char c = at(i);
      if (c == 0x07) return {Step::kSwallow, i + 1};
      if (c == kEsc && i + 1 < size && at(i + 1) == '\\') return {Step::kSwallow, i + 2};
    }
    return {Step::kIncomplete, size};
  }
  if (kind == kEsc) return {Step::kKey, 1, kEsc};  // Esc pressed twice
  if (kind >= 0x80) {
    // Alt with a character beyond ASCII.
    Step character = decodeCharacter(1);
    if (character.kind == Step::kIncomplete) return character;
    return {Step::kSwallow, 1 + character.size};
  }
  return {Step::kSwallow, 2};  // Alt with an ASCII key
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

}  // namespace callwright::console

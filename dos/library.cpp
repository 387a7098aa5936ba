// The few pieces of the C and C++ libraries that the program's code and
// libstdc++'s headers call: memory and string functions, snprintf for the
// formats the run uses (%d, %u, %s, %c, %x, %X with a width and 0 fill),
// the library's error ends, and unsigned 64-bit division, which a 386 has
// no instruction for. Nothing that no build links.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/calls.hpp"
#include "dos/runtime.hpp"

namespace {

[[noreturn]] void libraryFailed() {
  callwright::dos::libraryCheckFailed();
}

// One number, as the format asks, into the buffer.
struct Output {
  char* at;
  std::size_t left;  // room for characters before the final NUL
  std::size_t count = 0;
  void put(char c) {
    if (left > 0) {
      *at++ = c;
      --left;
    }
    ++count;
  }
};

void putNumber(Output& out, std::uint32_t value, bool negative, unsigned base, bool upper,
               int width, char fill) {
  char digits[12];
  int length = 0;
  do {
    unsigned digit = value % base;
    digits[length++] =
        static_cast<char>(digit < 10 ? '0' + digit : (upper ? 'A' : 'a') + digit - 10);
    value /= base;
  } while (value != 0);
  int shown = length + (negative ? 1 : 0);
  if (negative && fill == '0') out.put('-');
  for (; shown < width; ++shown) out.put(fill);
  if (negative && fill != '0') out.put('-');
  while (length > 0) out.put(digits[--length]);
}

}  // namespace

extern "C" {

// The segment is the program's, so 16-bit counts and offsets do.
void* memcpy(void* to, const void* from, std::size_t count) {
  void* start = to;
  asm volatile("cld\n\trep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return start;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (t < f) {
    while (count-- > 0) *t++ = *f++;
  } else {
    while (count-- > 0) t[count] = f[count];
  }
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  void* start = to;
  asm volatile("cld\n\trep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return start;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count > 0; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int vsnprintf(char* buffer, std::size_t size, const char* format, va_list arguments) {
  Output out{buffer, size > 0 ? size - 1 : 0};
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    ++f;
    char fill = ' ';
    if (*f == '0') {
      fill = '0';
      ++f;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    while (*f == 'l' || *f == 'z') ++f;
    switch (*f) {
      case 'd': {
        int value = va_arg(arguments, int);
        bool negative = value < 0;
        auto magnitude = static_cast<std::uint32_t>(value);
        putNumber(out, negative ? 0u - magnitude : magnitude, negative, 10, false, width, fill);
        break;
      }
      case 'u':
        putNumber(out, va_arg(arguments, unsigned), false, 10, false, width, fill);
        break;
      case 'x':
      case 'X':
        putNumber(out, va_arg(arguments, unsigned), false, 16, *f == 'X', width, fill);
        break;
      case 'c':
        out.put(static_cast<char>(va_arg(arguments, int)));
        break;
      case 's':
        for (const char* s = va_arg(arguments, const char*); *s != '\0'; ++s) out.put(*s);
        break;
      case '%':
        out.put('%');
        break;
      default:
        libraryFailed();  // a format this runtime was not written for
    }
  }
  if (size > 0) *out.at = '\0';
  return static_cast<int>(out.count);
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int count = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return count;
}

// Static objects' destructors would run at exit; the program ends through
// DOS, with nothing to tidy.
int atexit(void (*)()) {
  return 0;
}

// 64-bit division, bit by bit, with shifts by constants alone (a shift by
// a variable would be a call of its own).
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
  if (divisor == 0) libraryFailed();
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 0; bit < 64; ++bit) {
    rest = rest << 1 | dividend >> 63;
    dividend <<= 1;
    quotient <<= 1;
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= 1;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) {
  return __udivmoddi4(a, b, nullptr);
}

}  // extern "C"

// The library's own checks (a string too long, an index out of range)
// end the program: this build has no exceptions to throw.
namespace std {
void __throw_length_error(const char*) {
  libraryFailed();
}
void __throw_logic_error(const char*) {
  libraryFailed();
}
void __throw_out_of_range(const char*) {
  libraryFailed();
}
void __throw_out_of_range_fmt(const char*, ...) {
  libraryFailed();
}
void __throw_bad_alloc() {
  libraryFailed();
}
void __throw_bad_array_new_length() {
  libraryFailed();
}

}  // namespace std

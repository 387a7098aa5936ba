// What the Linux console shows of the renderer's bytes, made into bytes
// that show it in libvterm, for the renderer's tests and its fuzzer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace callwright::testing {

// The Linux console's colours: a bright foreground (90-97) is bold and the
// colour, bold stays until 22 or 0, and bold shows the colour bright; an
// erase (ECH, EL, and a line feed that scrolls) fills cells with the
// colours but not bold. The renderer's bytes with each colour code made
// the one that shows what the console would show, for libvterm to read.
class LinuxConsoleColours {
 public:
  std::string operator()(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::size_t end = i + 2;
      if (bytes[i] == '\n') {
        out.append(shown(false) + "\n" + shown());
        continue;
      }
      if (bytes[i] != '\x1b' || end > bytes.size() || bytes[i + 1] != '[') {
        out.push_back(bytes[i]);
        continue;
      }
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end < bytes.size() && (bytes[end] == 'X' || bytes[end] == 'K')) {
        out.append(shown(false));
        out.append(bytes.substr(i, end + 1 - i));
        out.append(shown());
      } else if (end == bytes.size() || bytes[end] != 'm') {
        out.append(bytes.substr(i, end + 1 - i));
      } else {
        apply(bytes.substr(i + 2, end - i - 2));
        out.append(shown());
      }
      i = end;
    }
    return out;
  }

 private:
  void apply(std::string_view parameters) {
    std::size_t start = 0;
    for (;;) {
      std::size_t semicolon = parameters.find(';', start);
      int code = std::atoi(std::string(parameters.substr(start, semicolon - start)).c_str());
      if (code == 0) *this = {};
      if (code == 1) bold_ = true;
      if (code == 22) bold_ = false;
      if (code == 5) blink_ = true;
      if (code == 25) blink_ = false;
      if (code >= 30 && code <= 37) foreground_ = code - 30;
      if (code >= 90 && code <= 97) foreground_ = code - 90, bold_ = true;
      if (code >= 40 && code <= 47) background_ = code - 40;
      if (semicolon == std::string_view::npos) break;
      start = semicolon + 1;
    }
  }
  std::string shown() const { return shown(bold_); }
  std::string shown(bool bold) const {
    std::string sgr = "\x1b[0";
    if (foreground_ >= 0) sgr += ";" + std::to_string((bold ? 90 : 30) + foreground_);
    if (background_ >= 0) sgr += ";" + std::to_string(40 + background_);
    if (blink_) sgr += ";5";
    return sgr + "m";
  }

  int foreground_ = -1;
  int background_ = -1;
  bool bold_ = false;
  bool blink_ = false;
};

}  // namespace callwright::testing

// The terminal on a Windows console: CONIN$ and CONOUT$ (so standard output
// stays free for the run-time error message), keys from its input records,
// the cell screen painted either as the renderer's VT stream (where the
// console honours it) or as cells, and its modes, code pages and cursor
// put back on every way out.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <atomic>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "errors/run_error.hpp"
#include "terminal/device.hpp"
#include "terminal/terminal_rules.hpp"
#include "terminal/windows_keys.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"
#include "vt/shown_rows.hpp"

namespace callwright::terminal {

using console::Screen;
using errors::RunEnded;

namespace {

// How often a notice looks at the window's size itself, in milliseconds.
constexpr DWORD kSizeLookEvery = 250;

}  // namespace

namespace {

// What the console was found with, for putting it back. The control
// handler and the crash filter run on other threads or late, so this is
// plain data that any of them can use.
struct Found {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0x07;
};
Found gFound;
std::atomic<bool> gTaken{false};  // the console is ours and must be given back
std::atomic<bool> gBreakPressed{false};
std::atomic<int> gEndCode{0};  // the window is closing: end with this code
HANDLE gWake = nullptr;        // set by the control handler

void restoreConsole() {
  if (!gTaken.exchange(false)) return;
  ::SetConsoleMode(gFound.input, gFound.inputMode);
  ::SetConsoleMode(gFound.output, gFound.outputMode);
  ::SetConsoleCP(gFound.inputCodePage);
  ::SetConsoleOutputCP(gFound.outputCodePage);
  ::SetConsoleCursorInfo(gFound.output, &gFound.cursor);
  ::SetConsoleTextAttribute(gFound.output, gFound.attributes);
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gBreakPressed = true;
      ::SetEvent(gWake);
      return TRUE;
    default:
      // The window closes, or the user logs off, or the system shuts
      // down: the run ends at once, as at a hang-up. The main thread ends
      // the process; returning would let the system end it first.
      gEndCode = errors::kExitTerminalLost;
      ::SetEvent(gWake);
      ::Sleep(INFINITE);
      return TRUE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  restoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

WindowSize windowSize(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

// Whether the console really carries out VT output: some take the mode and
// then print the escape bytes as text. A cursor move, read back, in a
// screen buffer of its own that is never shown, so that nothing of the
// probe reaches the window whatever the console makes of it.
bool honoursVt() {
  HANDLE scratch = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (scratch == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  bool honoured = false;
  if (::GetConsoleMode(scratch, &mode) &&
      ::SetConsoleMode(scratch,
                       mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    DWORD written = 0;
    const wchar_t probe[] = L"\x1b[3;5H";
    CONSOLE_SCREEN_BUFFER_INFO after{};
    honoured = ::WriteConsoleW(scratch, probe, static_cast<DWORD>(std::size(probe) - 1), &written,
                               nullptr) &&
               ::GetConsoleScreenBufferInfo(scratch, &after) && after.dwCursorPosition.X == 4 &&
               after.dwCursorPosition.Y == after.srWindow.Top + 2;
  }
  ::CloseHandle(scratch);
  return honoured;
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

// The console's VT stream is painted as it always was: erases fill with
// the background, the cursor is moved by codes, never by line feeds or
// wrapping, whatever the console's newline and wrap modes, and each cell
// is drawn in its own colours.
vt::TerminalTraits windowsTraits() {
  vt::TerminalTraits traits{vt::utf8CharacterSet(), true};
  traits.unixTerminal = false;
  return traits;
}

}  // namespace

namespace {

// Blanks the visible window in the console's own colours; the cursor at
// its top left.
void clearWindow(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(output, &info);
  DWORD done = 0;
  auto width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    COORD start{info.srWindow.Left, row};
    ::FillConsoleOutputCharacterW(output, L' ', width, start, &done);
    ::FillConsoleOutputAttribute(output, gFound.attributes, width, start, &done);
  }
  ::SetConsoleCursorPosition(output, COORD{info.srWindow.Left, info.srWindow.Top});
  ::SetConsoleTextAttribute(output, gFound.attributes);
}

// The console: CONIN$'s input records, and CONOUT$ painted with the VT
// stream or with cells.
class WindowsConsole final : public Device {
 public:
  WindowsConsole(HANDLE input, HANDLE output, bool vt)
      : input_(input), output_(output), vt_(vt), renderer_(windowsTraits()) {}
  ~WindowsConsole() override {
    restoreConsole();
    ::CloseHandle(input_);
    ::CloseHandle(output_);
  }

  vt::CharacterSet characters() const override { return vt::utf8CharacterSet(); }
  WindowSize size() override { return windowSize(output_); }

  void show(const Screen& screen) override;
  void forgetShown(WindowSize size) override {
    paintedSize_ = size;
    renderer_.invalidate();
    renderer_.setTerminalWidth(size.columns);
    shown_.forget();
  }
  void showNotice(const std::string& text) override {
    clearWindow(output_);
    std::wstring notice = wide(text);
    DWORD done = 0;
    ::WriteConsoleW(output_, notice.data(), static_cast<DWORD>(notice.size()), &done, nullptr);
  }
  void showLast(const Screen& screen, WindowSize size) override {
    if (vt_) {
      writeAll(renderer_.clippedFrame(screen, size.columns, size.rows));
    } else {
      show(screen);
    }
  }
  // A console cannot be asked to grow.
  bool askToGrow(WindowSize) override { return false; }

  std::vector<Event> wait(std::optional<Millis> timeout) override;
  bool takeResized() override { return false; }
  bool breakPressed() override { return gBreakPressed; }
  bool takeBreak() override { return gBreakPressed.exchange(false); }
  int stopCode() override { return gEndCode; }
  void dropTyped() override { ::FlushConsoleInputBuffer(input_); }
  void ending() override {}
  void giveBack() override {
    if (vt_ && gTaken) {
      try {
        writeAll("\x1b[0m");
      } catch (const RunEnded&) {
      }
    }
    // Nothing typed for the program is left for the shell.
    if (gTaken) ::FlushConsoleInputBuffer(input_);
    restoreConsole();
  }

  console::Date currentDate() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
  }
  console::OsVersion osVersion() override;

 private:
  void writeAll(const std::string& bytes);

  HANDLE input_;
  HANDLE output_;
  bool vt_;
  vt::Renderer renderer_;
  // The cell path: what the console shows, row by row.
  vt::ShownRows shown_;
  WindowSize paintedSize_;  // the window's size when it was last painted for
};

void WindowsConsole::writeAll(const std::string& bytes) {
  std::wstring text = wide(bytes);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!::WriteConsoleW(output_, text.data() + done, static_cast<DWORD>(text.size() - done),
                         &written, nullptr) ||
        written == 0)
      throw errors::ended(errors::End::kTerminalLost);
    done += written;
  }
}

void WindowsConsole::show(const Screen& screen) {
  if (vt_) {
    std::string frame = renderer_.frame(screen);
    if (!frame.empty()) writeAll(frame);
    return;
  }
  // Cells: only the rows that changed. The console shows no blink; bit 7
  // of its attribute is a bright background instead, so it is left off.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(output_, &info);
  for (int row = 1; row <= console::kRows; ++row) {
    if (shown_.rowShows(screen, row)) continue;
    const console::Cell* cells = &screen.at(1, row);
    CHAR_INFO line[console::kColumns];
    for (int column = 0; column < console::kColumns; ++column) {
      line[column].Char.UnicodeChar = static_cast<WCHAR>(console::glyphOf(cells[column].glyph));
      line[column].Attributes = static_cast<WORD>(cells[column].attribute & 0x7F);
    }
    auto y = static_cast<SHORT>(info.srWindow.Top + row - 1);
    SMALL_RECT region{info.srWindow.Left, y,
                      static_cast<SHORT>(info.srWindow.Left + console::kColumns - 1), y};
    ::WriteConsoleOutputW(output_, line, COORD{console::kColumns, 1}, COORD{0, 0}, &region);
    shown_.rememberRow(screen, row);
  }
  ::SetConsoleCursorPosition(output_,
                             COORD{static_cast<SHORT>(info.srWindow.Left + screen.column() - 1),
                                   static_cast<SHORT>(info.srWindow.Top + screen.row() - 1)});
}

std::vector<Event> WindowsConsole::wait(std::optional<Millis> timeout) {
  std::vector<Event> events;
  DWORD count = 0;
  ::GetNumberOfConsoleInputEvents(input_, &count);
  if (count == 0) {
    HANDLE handles[2] = {input_, gWake};
    // The window's size is looked at now and then, for consoles that send
    // no event when the window, not its buffer, changes size.
    DWORD within = kSizeLookEvery;
    if (timeout) within = std::min<DWORD>(within, static_cast<DWORD>(timeout->count()));
    DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, within);
    if (woken == WAIT_FAILED) throw errors::ended(errors::End::kTerminalLost);
    ::GetNumberOfConsoleInputEvents(input_, &count);
  }
  if (count > 0) {
    INPUT_RECORD records[64];
    if (!::ReadConsoleInputW(input_, records, 64, &count))
      throw errors::ended(errors::End::kTerminalLost);
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        paintedSize_ = windowSize(output_);
        events.push_back({Event::Kind::kResize});
      } else if (records[i].EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
        ConsoleKey key{event.bKeyDown != FALSE, event.wVirtualKeyCode,
                       static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
        // A held key repeats as one record with a count.
        for (WORD n = 0; n < std::max<WORD>(event.wRepeatCount, 1); ++n)
          if (auto typed = keyFromConsole(key)) events.push_back({Event::Kind::kKey, {}, *typed});
      }
    }
  }
  WindowSize now = windowSize(output_);
  if (now.columns != paintedSize_.columns || now.rows != paintedSize_.rows) {
    paintedSize_ = now;
    events.push_back({Event::Kind::kResize});
  }
  return events;
}

console::OsVersion WindowsConsole::osVersion() {
  // The version the system really is: GetVersionEx answers what the
  // program's manifest allows it to know.
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersion>(
                         reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return {};
  return {static_cast<int>(std::min<DWORD>(info.dwMajorVersion, 255)),
          static_cast<int>(std::min<DWORD>(info.dwMinorVersion, 255))};
}

}  // namespace

std::unique_ptr<Device> openDevice(StartRefusal& refusal) {
  HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(input, &inputMode) || !::GetConsoleMode(output, &outputMode)) {
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
    refusal = {noTerminalSentence(), 1};
    return {};
  }
  gFound.input = input;
  gFound.output = output;
  gFound.inputMode = inputMode;
  gFound.outputMode = outputMode;
  gFound.inputCodePage = ::GetConsoleCP();
  gFound.outputCodePage = ::GetConsoleOutputCP();
  ::GetConsoleCursorInfo(output, &gFound.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output, &info)) gFound.attributes = info.wAttributes;
  gWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  gTaken = true;
  ::SetConsoleCtrlHandler(onControl, TRUE);
  ::SetUnhandledExceptionFilter(onCrash);

  // Keys one at a time with no echo, resizes reported, Ctrl-C to the
  // control handler; no quick-edit selection that would stop the run.
  ::SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
  bool vt = honoursVt() && ::SetConsoleMode(output, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                        ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                        DISABLE_NEWLINE_AUTO_RETURN);
  if (vt) ::SetConsoleOutputCP(CP_UTF8);
  return std::make_unique<WindowsConsole>(input, output, vt);
}

}  // namespace callwright::terminal

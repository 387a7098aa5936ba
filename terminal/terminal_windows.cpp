// The terminal on a Windows console: CONIN$ and CONOUT$ (so standard output
// stays free for the run-time error message), keys from its input records,
// the cell screen painted either as the renderer's VT stream (where the
// console honours it) or as cells, and its modes, code pages and cursor
// put back on every way out.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <string>

#include "console/cp437.hpp"
#include "console/renderer.hpp"
#include "console/run_error.hpp"
#include "console/shown_rows.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_rules.hpp"
#include "terminal/windows_keys.hpp"

namespace callwright::terminal {

using console::RunEnded;
using console::Screen;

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
      gEndCode = console::kExitTerminalLost;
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
    honoured = ::WriteConsoleW(scratch, probe, 6, &written, nullptr) &&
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

}  // namespace

// What this system keeps of the console it runs on.
struct Terminal::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool vt = false;
  // The cell path: what the console shows, row by row.
  console::ShownRows shown;
  std::deque<std::uint8_t> keys;  // read from the console, not yet taken
  WindowSize paintedSize;         // the window's size when it was last painted for
  console::Renderer renderer;
  bool tooSmall = false;  // the notice shows in place of the screen
  bool ending = false;    // the run is ending

  // At the start, until the window is at least 80x25 or the user leaves.
  std::optional<Refusal> waitForRoom();
  void writeAll(const std::string& bytes);
  void present(const Screen& screen);
  void handleResize(const Screen& screen);
};

std::optional<Terminal::Refusal> Terminal::open() {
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
    return Refusal{noTerminalSentence(), 1};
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
  state_.reset(new State);
  state_->input = input;
  state_->output = output;
  if (honoursVt() && ::SetConsoleMode(output, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                  DISABLE_NEWLINE_AUTO_RETURN)) {
    state_->vt = true;
    ::SetConsoleOutputCP(CP_UTF8);
  }
  if (auto refusal = state_->waitForRoom()) {
    restoreConsole();
    ::CloseHandle(input);
    ::CloseHandle(output);
    state_.reset();
    return refusal;
  }
  state_->renderer = console::Renderer({console::utf8CharacterSet(), true});
  state_->paintedSize = windowSize(output);
  state_->renderer.setTerminalWidth(state_->paintedSize.columns);
  return std::nullopt;
}

Terminal::Terminal() = default;

Terminal::~Terminal() {
  if (state_ == nullptr) return;
  restoreConsole();
  ::CloseHandle(state_->input);
  ::CloseHandle(state_->output);
  state_.reset();
}

void Terminal::State::writeAll(const std::string& bytes) {
  std::wstring text = wide(bytes);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!::WriteConsoleW(output, text.data() + done, static_cast<DWORD>(text.size() - done),
                         &written, nullptr) ||
        written == 0)
      throw RunEnded(console::kExitTerminalLost, "");
    done += written;
  }
}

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

void showNotice(HANDLE output, WindowSize size) {
  clearWindow(output);
  std::wstring text = wide(tooSmallNotice(size));
  DWORD done = 0;
  ::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

}  // namespace

std::optional<Terminal::Refusal> Terminal::State::waitForRoom() {
  WindowSize size = windowSize(output);
  if (fitsTheScreen(size)) return std::nullopt;
  showNotice(output, size);
  for (;;) {
    HANDLE handles[2] = {input, gWake};
    // Not every console says when its window, not its buffer, changes
    // size (older consoles, Wine): the size is looked at now and then too.
    ::WaitForMultipleObjects(2, handles, FALSE, kSizeLookEvery);
    if (gBreakPressed.exchange(false)) {
      clearWindow(output);  // nothing of the program stays
      return Refusal{tooSmallSentence(size), 1};
    }
    if (int code = gEndCode) return Refusal{"", code};
    INPUT_RECORD records[64];
    DWORD count = 0;
    ::GetNumberOfConsoleInputEvents(input, &count);
    if (count > 0) ::ReadConsoleInputW(input, records, 64, &count);
    // What is typed at the notice is not for the interview; a resize is.
    WindowSize now = windowSize(output);
    if (fitsTheScreen(now)) return std::nullopt;
    bool resized = now.columns != size.columns || now.rows != size.rows;
    for (DWORD i = 0; i < count; ++i)
      resized = resized || records[i].EventType == WINDOW_BUFFER_SIZE_EVENT;
    size = now;
    if (resized) showNotice(output, size);
  }
}

void Terminal::State::present(const Screen& screen) {
  if (tooSmall) return;
  if (vt) {
    std::string frame = renderer.frame(screen);
    if (!frame.empty()) writeAll(frame);
    return;
  }
  // Cells: only the rows that changed. The console shows no blink; bit 7
  // of its attribute is a bright background instead, so it is left off.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(output, &info);
  for (int row = 1; row <= console::kRows; ++row) {
    if (shown.rowShows(screen, row)) continue;
    const console::Cell* cells = &screen.at(1, row);
    CHAR_INFO line[console::kColumns];
    for (int column = 0; column < console::kColumns; ++column) {
      line[column].Char.UnicodeChar = static_cast<WCHAR>(console::glyphOf(cells[column].glyph));
      line[column].Attributes = static_cast<WORD>(cells[column].attribute & 0x7F);
    }
    auto y = static_cast<SHORT>(info.srWindow.Top + row - 1);
    SMALL_RECT region{info.srWindow.Left, y, static_cast<SHORT>(info.srWindow.Left + 79), y};
    ::WriteConsoleOutputW(output, line, COORD{console::kColumns, 1}, COORD{0, 0}, &region);
    shown.rememberRow(screen, row);
  }
  ::SetConsoleCursorPosition(output,
                             COORD{static_cast<SHORT>(info.srWindow.Left + screen.column() - 1),
                                   static_cast<SHORT>(info.srWindow.Top + screen.row() - 1)});
}

void Terminal::State::handleResize(const Screen& screen) {
  WindowSize size = windowSize(output);
  paintedSize = size;
  renderer.invalidate();
  renderer.setTerminalWidth(size.columns);
  shown.forget();
  if (!fitsTheScreen(size)) {
    showNotice(output, size);
    tooSmall = true;
    keys.clear();
    return;
  }
  tooSmall = false;
  present(screen);
}

void Terminal::present(const Screen& screen) {
  state_->present(screen);
}

std::optional<std::uint8_t> Terminal::readKey(const Screen& screen) {
  for (;;) {
    if (gBreakPressed || gEndCode) return std::nullopt;
    if (!state_->keys.empty()) {
      std::uint8_t key = state_->keys.front();
      state_->keys.pop_front();
      return key;
    }
    DWORD count = 0;
    ::GetNumberOfConsoleInputEvents(state_->input, &count);
    if (count == 0) {
      // Keys that came together are taken together: the screen is shown
      // once for the lot, before waiting for more.
      state_->present(screen);
      HANDLE handles[2] = {state_->input, gWake};
      // The window's size is looked at now and then, for consoles that send
      // no event when the window, not its buffer, changes size.
      DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, kSizeLookEvery);
      if (woken == WAIT_FAILED) throw RunEnded(console::kExitTerminalLost, "");
      WindowSize now = windowSize(state_->output);
      if (woken == WAIT_TIMEOUT &&
          (now.columns != state_->paintedSize.columns || now.rows != state_->paintedSize.rows))
        state_->handleResize(screen);
      continue;
    }
    INPUT_RECORD records[64];
    if (!::ReadConsoleInputW(state_->input, records, 64, &count))
      throw RunEnded(console::kExitTerminalLost, "");
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        state_->handleResize(screen);
      } else if (records[i].EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
        ConsoleKey key{event.bKeyDown != FALSE, event.wVirtualKeyCode,
                       static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
        // Keys pressed while the notice hides the screen are not for the
        // question behind it.
        if (state_->tooSmall) continue;
        // A held key repeats as one record with a count.
        for (WORD n = 0; n < std::max<WORD>(event.wRepeatCount, 1); ++n)
          if (auto typed = keyFromConsole(key)) state_->keys.push_back(*typed);
      }
    }
  }
}

void Terminal::checkSignals() {
  if (int code = gEndCode) throw RunEnded(code, "");
}

bool Terminal::takeBreak() {
  if (!gBreakPressed.exchange(false)) return false;
  state_->ending = true;
  return true;
}

void Terminal::discardPendingKeys() {
  ::FlushConsoleInputBuffer(state_->input);
  state_->keys.clear();
}

console::Date Terminal::currentDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
}

console::OsVersion Terminal::osVersion() {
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

void Terminal::finish(const Screen& screen) {
  state_->ending = true;
  try {
    if (state_->tooSmall) {
      WindowSize size = windowSize(state_->output);
      if (state_->vt) {
        state_->writeAll(state_->renderer.clippedFrame(screen, size.columns, size.rows));
      } else {
        state_->tooSmall = false;
        state_->present(screen);
      }
    } else {
      state_->present(screen);
    }
  } catch (const RunEnded&) {
    // The console is gone; there is nothing left to show it on.
  }
  if (state_->vt) {
    try {
      state_->writeAll("\x1b[0m");
    } catch (const RunEnded&) {
    }
  }
  // Nothing typed for the program is left for the shell.
  ::FlushConsoleInputBuffer(state_->input);
  restoreConsole();
}

}  // namespace callwright::terminal

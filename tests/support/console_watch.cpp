// Runs a program in this console and, whenever a file "dump-request"
// appears in the current folder, writes what the console holds (the cells
// of its window and the cursor) to "cells.txt": what a Windows console
// shows, read back without a terminal's rendering in between. Ends with the
// program's exit code. For the end-to-end test under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void dumpConsole() {
  HANDLE output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(output, &info);
  static CHAR_INFO cells[80 * 25];
  SMALL_RECT region{info.srWindow.Left, info.srWindow.Top,
                    static_cast<SHORT>(info.srWindow.Left + 79),
                    static_cast<SHORT>(info.srWindow.Top + 24)};
  ::ReadConsoleOutputW(output, cells, COORD{80, 25}, COORD{0, 0}, &region);
  ::CloseHandle(output);
  FILE* file = std::fopen("cells.tmp", "w");
  std::fprintf(file, "%d %d\n", info.dwCursorPosition.X - info.srWindow.Left + 1,
               info.dwCursorPosition.Y - info.srWindow.Top + 1);
  for (const CHAR_INFO& cell : cells)
    std::fprintf(file, "%x %x\n", static_cast<unsigned>(cell.Char.UnicodeChar),
                 static_cast<unsigned>(cell.Attributes));
  std::fclose(file);
  ::MoveFileExW(L"cells.tmp", L"cells.txt", MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program's own folder, where it is given one: its script may go to
  // a disk that fails, with the dumps kept where they can be written.
  const wchar_t* folder = argc > 2 ? argv[2] : nullptr;
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &process))
    return 3;
  while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    if (::GetFileAttributesW(L"dump-request") != INVALID_FILE_ATTRIBUTES) {
      dumpConsole();
      ::DeleteFileW(L"dump-request");
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

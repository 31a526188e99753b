// A small program on the Windows console face, for the screen test in tmux
// (windows_console_screen_test.py): draws a screen with PC glyphs and asks
// a line, or counts as a scan does until a stop comes.
//   windows_console_try [auto|cells|vt] [ask|scan]
// Exits 0 after the line, 2 when the console is too small, or with the
// stop's status; 3 when the console's modes were not put back as they were
// found, which it tells on row 23 ("modes put back").
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/windows/windows_console.h"
#include "text/stop.h"

namespace {

int Run(const std::string& drawing, const std::string& what) {
  std::string error;
  auto host = zemp::OpenHostConsole(
      GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), error,
      drawing == "cells" ? zemp::ConsoleDrawing::kCells
      : drawing == "vt"  ? zemp::ConsoleDrawing::kSequences
                         : zemp::ConsoleDrawing::kAsAllowed);
  if (!host) {
    std::fprintf(stderr, "zemp: %s\n", error.c_str());
    return 2;
  }
  zemp::Console console(host->display(), host->keyboard());
  int status = 0;
  try {
    console.ClearScreen();
    console.PutText("ZEMP console " + drawing, 1, 1);
    console.PutText("\xc9\xcd\xcd\xbb \x82t\x82", 3, 1);
    if (what == "scan") {
      for (unsigned long lines = 0;; ++lines) {
        console.PutText("scanning " + std::to_string(lines / 1000), 1, 40);
        console.StopIfSignalled();
      }
    }
    console.PlaceCursor(18, 1);
    std::string answer = console.AskLine("Q? ");
    console.PutText("[" + answer + "]", 19, 1);
    console.PlaceCursor(21, 1);
  } catch (const zemp::ProgramStop& stop) {
    status = stop.exitStatus;
  }
  console.Finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string drawing = argc > 1 ? argv[1] : "auto";
  std::string what = argc > 2 ? argv[2] : "ask";
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputBefore = 0, outputBefore = 0, inputAfter = 0, outputAfter = 0;
  GetConsoleMode(input, &inputBefore);
  GetConsoleMode(output, &outputBefore);
  int status = Run(drawing, what);
  GetConsoleMode(input, &inputAfter);
  GetConsoleMode(output, &outputAfter);
  bool putBack = inputAfter == inputBefore && outputAfter == outputBefore;
  // On row 23, where the screen writes nothing, and with the cursor left
  // where the screen put it.
  const char* told = putBack ? "modes put back" : "modes left changed";
  DWORD written;
  WriteConsoleOutputCharacterA(output, told, static_cast<DWORD>(std::strlen(told)), COORD{0, 22},
                               &written);
  return putBack ? status : 3;
}

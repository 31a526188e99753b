// A small program on the Windows console face, for the screen test in tmux
// (windows_console_screen_test.py): draws a screen with PC glyphs and asks
// a line, or counts as a scan does until a stop comes.
//   windows_console_try [auto|cells|vt] [ask|scan]
// Exits 0 after the line, 2 when the console is too small, or with the
// stop's status.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/windows/windows_console.h"
#include "text/stop.h"

int main(int argc, char** argv) {
  std::string drawing = argc > 1 ? argv[1] : "auto";
  std::string what = argc > 2 ? argv[2] : "ask";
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

// The Windows face of the host console: a Windows console, or pipes and
// files, on handles.
//
// A console on standard output shows rows 1 to 24 of the grid in the top
// left corner of its window: through the terminal painter's control
// sequences where the console takes them (ENABLE_VIRTUAL_TERMINAL_PROCESSING)
// and keeps what they draw, else cell by cell with
// WriteConsoleOutputCharacterW (Wine's console, and Windows' before version
// 10); either way a cell's
// byte shows as its PC glyph, and the console's colours are left as they
// are. A console on standard input is read with ReadConsoleInputW while a
// line is asked, without the console's own line editing, echo and Ctrl-C
// processing; its key records become the key decoder's keys (KeysOf).
//
// What asks the program to end comes through SetConsoleCtrlHandler and
// becomes the pending stop signal, with the exit status that the like
// signal gives on POSIX: Ctrl-C outside a line is SIGINT (inside one it is
// the key, kBreak); Ctrl-Break is SIGBREAK; the console window's close, and
// the user's logoff, are kHangUpSignal, as a terminal that hangs up is on
// POSIX; a shutdown is SIGTERM. A console that can no longer be read or
// written has been closed: the run ends as on kHangUpSignal. A resize of
// the console's window draws the screen anew.
//
// Destroying it puts the console's input and output modes back as they
// were found, and removes the control handler; the program's exit, an
// abort or a crash while a line is asked puts the modes back too. The face
// never changes the console's code pages (it writes and reads UTF-16), nor
// its cursor's size or visibility: only the cursor's place, as the grid's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host_console.h"

namespace zemp {

// The number a closed console window is noted as: SIGHUP's on POSIX, for
// the same exit status, 129; Windows has no SIGHUP.
inline constexpr int kHangUpSignal = 1;

// The keys one console input record stands for, in the order typed (a
// held key comes with a repeat count), as the key decoder reads the bytes a
// terminal sends: a character, Enter, Backspace, Tab, Esc, Ctrl-C as kBreak;
// a key that types nothing of these (an arrow, Home, End, Del, a function
// key) is one kIgnored. A release, a lone Shift, Ctrl or Alt, and every
// record that is no key give none, but for the release of Alt that ends a
// character typed as Alt and its number. A character is the byte of its PC
// glyph; one that the PC character set lacks is kIgnored.
std::vector<Key> KeysOf(const INPUT_RECORD& record);

// How a console output draws, for tests: as the console allows (control
// sequences where it takes them and keeps what they draw: Windows' own
// console, not Wine's), cell by cell, or with control sequences wherever
// the console takes them.
enum class ConsoleDrawing { kAsAllowed, kCells, kSequences };

// The Windows host console (see platform/host_console.h) on these handles,
// for tests; OpenHostConsole(error) opens it on the standard handles.
std::unique_ptr<HostConsole> OpenHostConsole(HANDLE input, HANDLE output, std::string& error,
                                             ConsoleDrawing drawing = ConsoleDrawing::kAsAllowed);

}  // namespace zemp

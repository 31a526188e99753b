// The console: the text screen and the keyboard, as the program uses them.
// Console holds the screen grid and the line editor; a Display shows the
// grid and a Keyboard delivers keys. Each has a terminal face and a face for
// the tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace zemp {

// When the console hands the grid to its display.
enum class Moment {
  kScanning,  // the grid changed while the scan runs; showing it may wait
  kAsking,    // a line is being asked: everything must be on view now
  kAnswered,  // a line was just entered
  kReported,  // a pair's answer has been carried out: the screen is a report
  kEnd,       // the run is over: the last screen, in full
  kWaiting,   // what may wait on a file comes next: on view now, but no report
};

class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const ScreenGrid& grid, Moment moment) = 0;
  // Sounds the bell (an entry that is full refuses a key).
  virtual void Bell() = 0;
  // The system's reason when the screen could not be written (standard
  // output is full or closed), else empty. Nothing is shown after that.
  virtual std::string WriteFailure() const { return {}; }
  // A message beside the screen, for the record of an unattended run: the
  // plain face writes it on standard error, a terminal shows only the
  // screen.
  virtual void Note(std::string_view /*message*/) {}
  // A line is about to be asked on `row`, where the screen put its
  // question: the rows above it are the screen the line answers.
  virtual void LineAsked(int /*row*/) {}
};

// Whether a line asked may be answered by keys typed before it was on view.
enum class TypedAhead { kKept, kDiscarded };

struct Key {
  enum Kind { kCharacter, kEnter, kBackspace, kEscape, kTab, kBreak, kIgnored };
  Kind kind = kIgnored;
  char character = 0;  // for kCharacter
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Called around the reading of one line (a terminal goes raw meanwhile).
  virtual void BeginLine() {}
  virtual void EndLine() {}
  // Blocks for the next key. The end of input reads as kEnter.
  virtual Key ReadKey() = 0;
  // Drops every key typed so far and not yet read, on a terminal; a Ctrl-C
  // among them is kept, so that it still ends the run. Lines read from
  // elsewhere are kept as given.
  virtual void DiscardTypedAhead() {}
  // The signal that asks the program to end (SIGINT, SIGTERM, SIGHUP) when
  // one has arrived, else 0. Asked at every screen write, so that a long scan
  // can be stopped.
  virtual int PendingStopSignal() { return 0; }
};

class Console {
 public:
  static constexpr size_t kMaxEntry = 255;

  Console(Display& display, Keyboard& keyboard);

  // Writes text into the cells from (row, column) on; never moves the cursor.
  // An empty text writes nothing.
  void PutText(std::string_view text, int row, int column);
  // PutText of each text in turn, the grid handed to the display once: the
  // reader puts a line's name and count for every index line.
  struct PlacedText {
    std::string_view text;
    int row;
    int column;
  };
  void PutText(std::initializer_list<PlacedText> texts);

  // Ends the run when a stop signal has come: Ctrl-C writes "*Break*" at row
  // 21, the others stop as Q does; throws ProgramStop. Ends it as well when
  // the screen could not be written: throws FileFailure with OutputFailure.
  // The reader asks once per index line, so that a long scan can be
  // stopped, and the answer before every deletion, so that nothing is
  // deleted after the signal or unseen.
  void StopIfSignalled();

  // The stop signal that has come, or 0.
  int PendingStopSignal() { return keyboard_.PendingStopSignal(); }

  // What a stop signal leaves on the screen when it ends the run during the
  // scan: the cursor at row 21, and "*Break*" there for Ctrl-C. Returns the
  // exit status, 128 plus the signal number.
  int StoppedBy(int signal);

  // "Cannot write standard output: " and the reason when the screen could
  // not be written, else empty.
  std::string OutputFailure() const;

  // Blanks rows 1 to 24; row 25 stays. The cursor goes to row 1, column 1.
  void ClearScreen();

  void PlaceCursor(int row, int column);

  // Writes the prompt at the cursor and reads one edited line: echo,
  // Backspace, Esc (erase the entry), Tab (blanks to the next multiple of 8),
  // at most 255 characters (the bell when full), Enter. Afterwards the cursor
  // stands at column 1 of the next row. Ctrl-C writes "*Break*" after the
  // entry and throws ProgramStop. With kDiscarded, keys typed before the
  // prompt was on view are dropped once it is.
  std::string AskLine(std::string_view prompt, TypedAhead typedAhead = TypedAhead::kKept);

  // Writes text at the cursor; the cursor ends just after it.
  void PrintText(std::string_view text);
  // Writes text at the cursor, then moves to column 1 of the next row.
  void PrintLine(std::string_view text);

  // Shows the screen as it stands once a pair's answer has been carried
  // out, its outcome on rows 18 to 20: the plain mode prints it then. A pair
  // shown without a question is presented the same way.
  void Present();

  // Hands the display a message beside the screen (see Display::Note).
  void Note(std::string_view message) { display_.Note(message); }

  // Puts the screen on view at once, before something that may wait (an
  // index that is slow to come); the plain mode prints nothing for it.
  void ShowNow();

  // Shows the last screen in full; called once when the run ends.
  void Finish();

  const ScreenGrid& grid() const { return grid_; }

 private:
  // Ends the run for a stop signal, the way Ctrl-C or Q would.
  [[noreturn]] void Stop(int signal);
  // The screen as Stop leaves it; returns the exit status.
  int EndFor(int signal);

  Display& display_;
  Keyboard& keyboard_;
  ScreenGrid grid_;
};

}  // namespace zemp

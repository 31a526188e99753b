/*
 * Steps the window on by copying records between its slots, as the two deletion flags direct.
 */
#include "detect/record_window.h"

namespace zemp {

void ShiftWindow(RecordWindow& window) {
  if (window.bKilled) {
    window.bKilled = false;
    if (window.aKilled) window.previous = window.saved;
    return;
  }
  if (!window.aKilled) window.saved = window.previous;
  window.previous = window.current;
}

}  // namespace zemp

/*
 * Clears the screen first, so that the title written next stays.
 */
#include "review/title.h"

namespace zemp {

void ShowTitle(Console& console) {
  console.ClearScreen();
  console.PutText(kTitle, 1, 1);
}

}  // namespace zemp

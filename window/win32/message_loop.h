// The program's message loop and its one turn, with the keyboard handling of dialogs (Tab moves
// the focus, Enter presses the focused button) for the windows that ask for it.
#pragma once

#include <windows.h>

namespace brimvale::win32 {

// The top-level window gets the dialogs' keyboard handling for its controls from now on, until
// it is destroyed (or DialogKeysOff).
void DialogKeysOn(HWND window);
void DialogKeysOff(HWND window);

// Translates and dispatches one message, through the dialog keyboard handling of its top-level
// window where that is on.
void DispatchOne(MSG &message);

// One turn: every message that is waiting is handled, then control comes back. A request to end
// the program met on the way is left for the loop that runs the program, and ends the turn.
void ProcessPendingMessages();

// Fetches and dispatches messages until the program is asked to end.
void RunMessageLoop();

}  // namespace brimvale::win32

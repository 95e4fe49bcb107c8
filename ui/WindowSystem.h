// WindowSystem.h — what the display server lets the game do with its
// top-level windows.
//
// On X11 a program places its top-level windows itself and reads their
// positions back. On Wayland only the compositor places them and no program
// learns where they are: a move is ignored and a position read back means
// nothing. The Tipp window then goes into a popup that follows the game
// window (TipWindow.h), and window positions are not stored.
#pragma once

// False when the GUI library runs on Wayland; true on X11 (and before the
// library has opened a display).
bool CanPlaceTopLevelWindows();

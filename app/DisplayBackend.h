// DisplayBackend.h — which display server the game's windows go to.
//
// The game arranges its windows itself: the Tipp window beside the board,
// the help window beside the game, both game and help window where they
// were last time. Wayland lets no program place its top-level windows, so
// on a Wayland desktop the game prefers X11 through XWayland. GTK reads
// GDK_BACKEND once, when it opens its display, so the choice is applied
// before the GUI library starts:
//
//   GDK_BACKEND        DISPLAY     GDK_BACKEND becomes
//   set, not empty     any         unchanged: the user has chosen
//   unset or empty     set         "x11,*": X11 first, any other backend
//                                  when no X server answers on DISPLAY
//   empty              unset       removed: GTK chooses (an empty value
//                                  would make GTK open no display at all)
//   unset              unset       unchanged: GTK chooses (Wayland)
//
// Where only Wayland is there the Tipp window follows the game window as
// a popup (TipWindow.h) and the compositor places the help window.
#pragma once

struct BackendChoice {
    bool change = false;          // false: leave GDK_BACKEND alone
    const char *value = nullptr;  // with change: the new value, or null to remove it
};

// The choice for the given values of GDK_BACKEND and DISPLAY (null: unset).
BackendChoice ChooseGdkBackend(const char *gdkBackend, const char *display);

// Applies ChooseGdkBackend to this process's environment. Call before the
// GUI library starts and before any other thread runs.
void PreferX11Backend();

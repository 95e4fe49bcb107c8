/*
 * Tells whether top-level windows can be placed by asking GDK if its default display is Wayland.
 */
#include "WindowSystem.h"

#ifdef __WXGTK__
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#endif

bool CanPlaceTopLevelWindows() {
#if defined(__WXGTK__) && defined(GDK_WINDOWING_WAYLAND)
    GdkDisplay *display = gdk_display_get_default();
    // With no display opened yet, this yields true.
    return !(display && GDK_IS_WAYLAND_DISPLAY(display));
#else
    return true;
#endif
}

/*
 * Works out from GDK_BACKEND and DISPLAY whether to rewrite GDK_BACKEND, then applies that choice
 * to this process's environment before the GUI starts.
 */
#include "DisplayBackend.h"

#include <cstdlib>

namespace {
constexpr const char *kX11First = "x11,*";

bool IsSet(const char *value) { return value && *value; }
}  // namespace

BackendChoice ChooseGdkBackend(const char *gdkBackend, const char *display) {
    // Any non-empty user value wins, even with DISPLAY set.
    if (IsSet(gdkBackend)) return {};
    if (IsSet(display)) return {true, kX11First};
    if (gdkBackend) return {true, nullptr};
    return {};
}

void PreferX11Backend() {
    const BackendChoice choice = ChooseGdkBackend(std::getenv("GDK_BACKEND"), std::getenv("DISPLAY"));
    if (!choice.change) return;
    if (choice.value)
        setenv("GDK_BACKEND", choice.value, 1);
    else
        unsetenv("GDK_BACKEND");
}

// The display backend chosen before the GUI library starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DisplayBackend.h"

namespace {

struct Case {
    const char *gdkBackend;
    const char *display;
    bool change;
    const char *value;
};

TEST(DisplayBackend, X11FirstOnlyWhenTheUserHasNotChosen) {
    const Case cases[] = {
        {nullptr, ":0", true, "x11,*"},       // Wayland desktop with XWayland
        {"", ":1", true, "x11,*"},            // an empty choice is no choice
        {"wayland", ":0", false, nullptr},    // the user's choice stands
        {"x11", nullptr, false, nullptr},
        {"wayland,x11", ":0", false, nullptr},
        {nullptr, nullptr, false, nullptr},   // Wayland only: GTK chooses
        {nullptr, "", false, nullptr},        // an empty DISPLAY names no X server
        {"", nullptr, true, nullptr},         // empty would open no display: removed
        {"", "", true, nullptr},
    };
    for (const Case &c : cases) {
        const BackendChoice got = ChooseGdkBackend(c.gdkBackend, c.display);
        const std::string what = std::string("GDK_BACKEND=") + (c.gdkBackend ? c.gdkBackend : "(unset)") +
                                 " DISPLAY=" + (c.display ? c.display : "(unset)");
        EXPECT_EQ(got.change, c.change) << what;
        EXPECT_STREQ(got.value, c.value) << what;
    }
}

// Puts two variables back as they were when the test ends.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (int i = 0; i < 2; ++i) {
            const char *v = std::getenv(kNames[i]);
            had_[i] = v != nullptr;
            if (v) values_[i] = v;
        }
    }
    ~SavedEnvironment() {
        for (int i = 0; i < 2; ++i) {
            if (had_[i])
                setenv(kNames[i], values_[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char *kNames[2] = {"GDK_BACKEND", "DISPLAY"};
    bool had_[2] = {false, false};
    std::string values_[2];
};

TEST(DisplayBackend, AppliedToTheEnvironment) {
    SavedEnvironment saved;
    setenv("DISPLAY", ":5", 1);
    unsetenv("GDK_BACKEND");
    PreferX11Backend();
    ASSERT_NE(std::getenv("GDK_BACKEND"), nullptr);
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11,*");

    setenv("GDK_BACKEND", "wayland", 1);
    PreferX11Backend();
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "wayland");

    unsetenv("DISPLAY");
    setenv("GDK_BACKEND", "", 1);
    PreferX11Backend();
    EXPECT_EQ(std::getenv("GDK_BACKEND"), nullptr);
}

}  // namespace

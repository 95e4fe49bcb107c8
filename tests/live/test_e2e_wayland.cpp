// The built game on a Wayland desktop, seen from outside.
//
// A headless Weston (its own runtime directory and socket; pixman, so no
// GPU) is the desktop; its screenshooter, which --debug permits, takes
// pictures of the whole screen. The game's windows are found in them by
// their colours: the title strip (140, 66, 66) starts at the game window's
// top-left corner, the Tipp window's panel is (221, 225, 149).
//
// On Wayland the compositor places every top-level window itself, so the
// Tipp text must travel as a popup of the game window to stand beside it.
// With both an X display (Xvfb) and a Wayland display the game must choose
// X11, unless the user chose a backend; with an X display that does not
// answer it must still come up, on Wayland.
//
// The tests skip, saying why, only when Weston cannot run on the machine.
#include "BoardGeometry.h"
#include "e2e_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutMs = 15000;   // Weston's socket; the game's first picture
constexpr int kSettleMs = 200;           // between two screenshots that must agree
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr const char *kSocket = "tarkabab-wayland";
constexpr int kTipGap = 2;  // the game puts its Tipp window 2 pixels beside it

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Rgb kTitleColour{140, 66, 66};
constexpr Rgb kTipColour{221, 225, 149};

// ---- pictures -------------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Reads a PNG through ImageMagick's binary PPM; false when it cannot.
bool LoadPicture(const std::string &png, Picture *picture) {
    const std::string ppm = png + ".ppm";
    if (RunTool({"convert", png, ppm}) != 0) return false;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> picture->width >> picture->height >> maxval;
    in.get();  // the one whitespace byte before the samples
    if (!in || magic != "P6" || maxval != 255 || picture->width <= 0 || picture->height <= 0) return false;
    picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    in.read(reinterpret_cast<char *>(picture->rgb.data()), static_cast<std::streamsize>(picture->rgb.size()));
    return static_cast<size_t>(in.gcount()) == picture->rgb.size();
}

// Where one exact colour lies: its bounding box and how many pixels.
struct Area {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    long pixels = 0;
    bool Found() const { return pixels > 0; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool operator==(const Area &o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && pixels == o.pixels;
    }
};

std::ostream &operator<<(std::ostream &out, const Area &a) {
    if (!a.Found()) return out << "(nowhere)";
    return out << "x " << a.left << ".." << a.right << ", y " << a.top << ".." << a.bottom << " (" << a.pixels
               << " pixels)";
}

Area Find(const Picture &p, Rgb colour) {
    Area a;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!(p.At(x, y) == colour)) continue;
            if (a.pixels == 0) {
                a.left = a.right = x;
                a.top = a.bottom = y;
            }
            a.left = std::min(a.left, x);
            a.right = std::max(a.right, x);
            a.top = std::min(a.top, y);
            a.bottom = std::max(a.bottom, y);
            ++a.pixels;
        }
    return a;
}

TEST(E2eWaylandPicture, AreasAreFoundByExactColour) {
    Picture p;
    p.width = 6;
    p.height = 4;
    p.rgb.assign(6 * 4 * 3, 0);
    auto paint = [&](int x, int y, Rgb c) {
        const size_t i = (static_cast<size_t>(y) * p.width + x) * 3;
        p.rgb[i] = c.r;
        p.rgb[i + 1] = c.g;
        p.rgb[i + 2] = c.b;
    };
    paint(1, 1, kTipColour);
    paint(4, 2, kTipColour);
    paint(5, 3, Rgb{221, 225, 148});  // one step off is another colour
    const Area a = Find(p, kTipColour);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.right, 4);
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.bottom, 2);
    EXPECT_EQ(a.pixels, 2);
    EXPECT_FALSE(Find(p, kTitleColour).Found());
}

// ---- the compositor -------------------------------------------------------

// A headless Weston of the test's own. Start() says why it could not run,
// or "" once its socket is there.
class Weston {
public:
    explicit Weston(const TempDir &dir) : runtime_(dir / "runtime"), log_(dir / "weston.log") {}
    ~Weston() { weston_.Terminate(kToolTimeoutMs); }

    std::string Start() {
        if (RunTool({"weston", "--version"}) != 0)
            return "weston is not installed (make test-deps installs the package weston)";
        std::error_code ec;
        fs::create_directories(runtime_, ec);
        if (ec || chmod(runtime_.c_str(), 0700) != 0) return "cannot make a runtime directory " + runtime_;
        if (!weston_.Start({"weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config",
                            "--idle-time=0", std::string("--socket=") + kSocket,
                            "--width=" + std::to_string(kScreenWidth),
                            "--height=" + std::to_string(kScreenHeight)},
                           {{"XDG_RUNTIME_DIR", runtime_}}, log_, nullptr, {"WAYLAND_DISPLAY", "DISPLAY"}))
            return "weston could not be started";
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (Clock::now() < deadline) {
            if (!weston_.Alive()) return "weston exited at start:\n" + Tail(ReadFile(log_));
            if (fs::exists(runtime_ + "/" + kSocket)) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs * 5));
        }
        return "weston made no socket within " + std::to_string(kStartTimeoutMs) + " ms:\n" +
               Tail(ReadFile(log_));
    }

    // What a client needs to reach this compositor.
    Env ClientEnv() const { return {{"XDG_RUNTIME_DIR", runtime_}, {"WAYLAND_DISPLAY", kSocket}}; }

    // The whole screen, read back; false (with a message) when the
    // screenshooter fails.
    bool Screenshot(const std::string &dir, Picture *picture, std::string *error) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        std::string out;
        Env env = ClientEnv();
        const int status = RunTool({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", dir}, &out, env);
        std::string png;
        for (const auto &e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".png") png = e.path().string();
        if (status != 0 || png.empty()) {
            *error = "weston-screenshooter exited with " + std::to_string(status) + "\n" + Tail(ReadFile(log_));
            return false;
        }
        if (!LoadPicture(png, picture)) {
            *error = "cannot read " + png;
            return false;
        }
        return true;
    }

    std::string Log() const { return Tail(ReadFile(log_)); }

private:
    static std::string Tail(const std::string &text) {
        constexpr size_t kTail = 2000;
        return text.size() > kTail ? text.substr(text.size() - kTail) : text;
    }

    std::string runtime_, log_;
    Child weston_;
};

// ---- the game -------------------------------------------------------------

// The game with its own settings (help already offered, so only the game
// and the Tipp window open) and state dump, and no sound server.
class WaylandGame {
public:
    explicit WaylandGame(const TempDir &dir, const std::string &name)
        : dir_(dir), config_(dir / (name + "-config")), dump_(dir / (name + "-state")), log_(dir / (name + ".log")) {}

    bool Start(const Env &display, const Unset &removed) {
        std::error_code ec;
        fs::create_directories(config_ + "/Vextorn", ec);
        std::ofstream(config_ + "/Vextorn/tarkabab.conf") << "Sugo=1\n";
        Env env = {{"XDG_CONFIG_HOME", config_},
                   {"TARKABAB_STATE_DUMP", dump_},
                   {"PULSE_SERVER", "unix:" + (dir_ / "no-sound-server")},
                   {"NO_AT_BRIDGE", "1"}};
        env.insert(env.end(), display.begin(), display.end());
        return process_.Start({TARKABAB_GAME}, env, log_, nullptr, removed);
    }

    // Waits for the first state dump: the game window has been built.
    bool WaitStarted() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (Clock::now() < deadline && process_.Alive()) {
            if (fs::exists(dump_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs * 5));
        }
        return false;
    }

    bool Alive() { return process_.Alive(); }
    int Pid() const { return process_.Pid(); }
    std::string Log() const { return ReadFile(log_); }

private:
    const TempDir &dir_;
    std::string config_, dump_, log_;
    Child process_;
};

// The game window and its Tipp window on the screen, once two screenshots
// in a row agree (the windows are mapped and drawn).
struct Scene {
    Area title, tip;
};

bool WaitForScene(Weston &weston, const TempDir &dir, const std::function<bool(const Scene &)> &complete,
                  Scene *scene, std::string *error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    Scene last;
    bool have_last = false;
    while (Clock::now() < deadline) {
        Picture picture;
        if (!weston.Screenshot(dir / "shot", &picture, error)) return false;
        Scene now{Find(picture, kTitleColour), Find(picture, kTipColour)};
        if (complete(now) && have_last && now.title == last.title && now.tip == last.tip) {
            *scene = now;
            return true;
        }
        last = now;
        have_last = complete(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    }
    *scene = last;
    *error = "the screen did not settle";
    return false;
}

bool GameAndTipShown(const Scene &s) { return s.title.Found() && s.tip.Found(); }

// Whether the game process has a visible window on the X display.
bool HasXWindow(const std::string &display, int pid) {
    std::string out;
    return RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                    "^Tarkabab 1\\.5$"},
                   &out, {{"DISPLAY", display}}) == 0 &&
           std::strtoul(out.c_str(), nullptr, 10) != 0;
}

bool WaitForXWindow(const std::string &display, WaylandGame &game) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (Clock::now() < deadline && game.Alive()) {
        if (HasXWindow(display, game.Pid())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A Weston of each test's own; the test skips when Weston cannot run.
class E2eWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        const std::string why = weston.Start();
        if (!why.empty()) GTEST_SKIP() << "Weston cannot run here: " << why;
    }

    // Starts the game and waits until it has built its window.
    void StartGame(WaylandGame &game, const Env &env, const Unset &removed) {
        ASSERT_TRUE(game.Start(env, removed));
        ASSERT_TRUE(game.WaitStarted()) << game.Log();
    }

    TempDir dir;
    Weston weston{dir};
};

}  // namespace

// First run on a Wayland-only desktop: the greeting stands in the Tipp
// window, 2 pixels left of the game window, centred on the first row.
TEST_F(E2eWayland, TipStandsBesideTheGameWindow) {
    WaylandGame game(dir, "game");
    Env display = weston.ClientEnv();
    display.push_back({"GDK_BACKEND", "wayland"});
    ASSERT_NO_FATAL_FAILURE(StartGame(game, display, {"DISPLAY"}));

    Scene s;
    std::string error;
    ASSERT_TRUE(WaitForScene(weston, dir, GameAndTipShown, &s, &error))
        << error << "\ntitle strip " << s.title << "\ntip " << s.tip << "\n" << game.Log();
    std::cout << "title strip " << s.title << "\ntip window " << s.tip << "\n";

    // The tip window is its panel's colour up to its edges, the text aside.
    EXPECT_GT(s.tip.pixels, s.tip.Width() * s.tip.Height() * 3 / 4) << s.tip;
    const int gap = s.title.left - s.tip.right - 1;
    EXPECT_EQ(gap, kTipGap) << "tip " << s.tip << " beside title strip " << s.title;

    // Centred on the first row: the board starts below the strip.
    const BoardGeometry board;
    const int anchor = s.title.Height() + board.RowCentre(0);
    EXPECT_EQ(s.tip.top, s.title.top + anchor - s.tip.Height() / 2)
        << "tip " << s.tip << ", title strip " << s.title;
    EXPECT_EQ(s.title.Width(), board.Width()) << "title strip as wide as the board";
    EXPECT_TRUE(game.Alive()) << game.Log();
}

// With an X display and a Wayland display the game goes to X11 (XWayland
// on a real desktop), unless the user chose Wayland.
TEST_F(E2eWayland, X11ChosenWhenBothDisplaysAreThere) {
    XServer x;
    ASSERT_TRUE(x.Start());

    Env both = weston.ClientEnv();
    both.push_back({"DISPLAY", x.Display()});
    {
        WaylandGame game(dir, "x11");
        ASSERT_NO_FATAL_FAILURE(StartGame(game, both, {"GDK_BACKEND"}));
        EXPECT_TRUE(WaitForXWindow(x.Display(), game)) << "no X window for the game\n" << game.Log();
        Picture picture;
        std::string error;
        ASSERT_TRUE(weston.Screenshot(dir / "shot-x11", &picture, &error)) << error;
        EXPECT_FALSE(Find(picture, kTitleColour).Found()) << "the game also drew on Wayland";
    }
    {
        WaylandGame game(dir, "chosen");
        Env chosen = both;
        chosen.push_back({"GDK_BACKEND", "wayland"});
        ASSERT_NO_FATAL_FAILURE(StartGame(game, chosen, {}));
        Scene s;
        std::string error;
        EXPECT_TRUE(WaitForScene(weston, dir, GameAndTipShown, &s, &error))
            << "the user's GDK_BACKEND=wayland was not followed: " << error << "\n" << game.Log();
        EXPECT_FALSE(HasXWindow(x.Display(), game.Pid()));
    }
}

// A DISPLAY naming no X server (a stale variable) must not keep the game
// from starting where Wayland is there.
TEST_F(E2eWayland, DeadXDisplayFallsBackToWayland) {
    WaylandGame game(dir, "stale");
    Env env = weston.ClientEnv();
    env.push_back({"DISPLAY", ":" + std::to_string(9000 + getpid() % 1000)});
    ASSERT_NO_FATAL_FAILURE(StartGame(game, env, {"GDK_BACKEND"}));
    Scene s;
    std::string error;
    EXPECT_TRUE(WaitForScene(weston, dir, GameAndTipShown, &s, &error)) << error << "\n" << game.Log();
}

// bench_idle — what the game costs while it only listens.
//
// The real built game (TARKABAB_GAME) runs on an X server of its own (Xvfb)
// and a private PulseAudio server whose null sink is silent. Its recording
// stream takes that sink's monitor and its prompts go to a second null
// sink, so it never hears itself. Once the greeting has been said, the
// game's CPU time (utime + stime of /proc/<pid>/stat, every thread) is
// taken over kIdleSeconds of silence and reported as a percentage of one
// core. Target: at most kTargetPercent.
//
// A benchmark, not a test: it reports the figure and never fails on it.
// TARKABAB_BENCH_GAME=<path> measures another build of the game instead
// (an older one, to compare).
#include "pulse_server.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleSeconds = 20;
constexpr double kTargetPercent = 1.0;
constexpr int kStartSeconds = 15;          // Xvfb, the game window, its recording stream
constexpr int kGreetingSettleSeconds = 4;  // the greeting's two prompts, then quiet
constexpr const char *kPromptSink = "tarkabab_bench_prompts";

// A child process, killed when the object goes. Its output goes to
// /dev/null unless a pipe for its stdout is asked for.
class Process {
public:
    ~Process() { Stop(SIGKILL); }

    bool Start(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
               int *stdout_fd = nullptr) {
        int fds[2] = {-1, -1};
        if (stdout_fd && pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(stdout_fd ? fds[1] : null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
            for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
            execvp(args[0], args.data());
            _exit(127);
        }
        if (stdout_fd) {
            close(fds[1]);
            *stdout_fd = fds[0];
        }
        return pid_ > 0;
    }

    void Stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        for (int waited = 0; waited < 5000 && waitpid(pid_, nullptr, WNOHANG) == 0; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    bool Alive() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
};

// The output of a short command, or "" when it failed.
std::string Output(const std::string &command) {
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        if (pclose(p) != 0) text.clear();
    }
    return text;
}

// Starts Xvfb on a free display; the display name, or "" when it failed.
std::string StartXvfb(Process &xvfb) {
    int fd = -1;
    if (!xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, &fd))
        return {};
    std::string number;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kStartSeconds * 1000) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    close(fd);
    return number.empty() ? std::string() : ":" + number;
}

// CPU seconds a process has used so far, all its threads, or -1.
double CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = text.rfind(')');  // the command name may hold blanks
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime)) return -1;
    return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

bool WaitForCaptureStream(Process &game) {
    const auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
    while (Clock::now() < deadline && game.Alive()) {
        if (Output("pactl list source-outputs 2>/dev/null").find("application.name = \"Tarkabab\"") !=
            std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void BM_IdleListeningCpu(benchmark::State &state) {
    for (auto _ : state) {
        PulseServer server;
        const std::string error = server.Start();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (std::system((std::string("pactl load-module module-null-sink sink_name=") + kPromptSink +
                         " >/dev/null")
                            .c_str()) != 0) {
            state.SkipWithError("pactl could not add the prompt sink");
            return;
        }
        Process xvfb, game;
        const std::string display = StartXvfb(xvfb);
        if (display.empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        // A later run (help already offered), so only the game window shows.
        const std::string config = server.Dir() + "/game-config";
        std::filesystem::create_directories(config + "/Vextorn");
        std::ofstream(config + "/Vextorn/tarkabab.conf") << "Sugo=1\n";
        const char *program = std::getenv("TARKABAB_BENCH_GAME");
        if (!game.Start({program && *program ? program : TARKABAB_GAME},
                        {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config, "NO_AT_BRIDGE=1",
                         std::string("PULSE_SINK=") + kPromptSink,
                         std::string("PULSE_SOURCE=") + PulseServer::kSinkName + ".monitor"}) ||
            !WaitForCaptureStream(game)) {
            state.SkipWithError("the game did not open its recording stream");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kGreetingSettleSeconds));

        const double cpu0 = CpuSeconds(game.Pid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double cpu1 = CpuSeconds(game.Pid());
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (cpu0 < 0 || cpu1 < 0 || !game.Alive()) {
            state.SkipWithError("the game went away while measured");
            return;
        }
        const double percent = 100.0 * (cpu1 - cpu0) / wall;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = percent;
        state.counters["target_percent"] = kTargetPercent;
        std::printf("game listening to silence: %.2f %% of one core over %.0f s (target at most %.0f %%)%s\n",
                    percent, wall, kTargetPercent, percent <= kTargetPercent ? "" : " -- ABOVE TARGET");
        game.Stop(SIGTERM);
        xvfb.Stop(SIGTERM);
    }
}
BENCHMARK(BM_IdleListeningCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

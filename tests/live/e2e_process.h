// e2e_process.h — child processes and scratch files for the end-to-end
// tests of the built game.
//
//   TempDir     a fresh directory under /tmp, removed with its contents
//   Child       one child process, killed and reaped when the object goes
//   RunTool     runs a tool to completion within a deadline
//   XServer     a private X server (Xvfb) on a free display number
//
// Children get this process's environment with the given names replaced or
// added (Env) and others removed (Unset). Every wait has a deadline.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;
using Unset = std::vector<std::string>;

constexpr int kToolTimeoutMs = 10000;  // Xvfb, xdotool, pactl, espeak-ng, paplay
constexpr int kPollMs = 10;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }  // empty when it could not be made
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file, or an empty text when it cannot be read.
std::string ReadFile(const std::string &path);

// This process's environment with the names in overrides replaced or added
// and the names in removed left out.
std::vector<std::string> MergedEnvironment(const Env &overrides, const Unset &removed = {});

class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { Kill(); }

    // stdout goes to a pipe when out_fd is given, otherwise with stderr to
    // log_path (or /dev/null).
    bool Start(const std::vector<std::string> &argv, const Env &env, const std::string &log_path,
               int *out_fd = nullptr, const Unset &removed = {});

    // Waits for the exit up to timeout_ms; fills the wait status and the
    // moment the exit was seen (within kPollMs).
    bool Wait(int timeout_ms, int *status = nullptr, Clock::time_point *when = nullptr);

    bool Alive();

    // Asks politely first, so a server can remove its socket and lock file.
    void Terminate(int grace_ms);

    void Kill();

    int Pid() const { return pid_; }

private:
    int pid_ = -1;
};

// Runs a tool to completion; its exit code, or -1 when it failed to run or
// overran the deadline (it is killed then). Stdout lands in *out if given.
int RunTool(const std::vector<std::string> &argv, std::string *out = nullptr, const Env &env = {},
            int timeout_ms = kToolTimeoutMs);

// A private X server; Xvfb picks a free display number and reports it.
class XServer {
public:
    ~XServer() { xvfb_.Terminate(kToolTimeoutMs); }

    bool Start();
    const std::string &Display() const { return display_; }

private:
    Child xvfb_;
    std::string display_;
};

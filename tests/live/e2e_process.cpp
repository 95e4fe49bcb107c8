/*
 * Runs the helper processes of the end-to-end tests. MergedEnvironment builds each child's
 * environment, and Child::Start forks and execs with stdout sent to a pipe or a log file. Wait,
 * Alive, Terminate and Kill share pid_, which drops to -1 once the child is reaped so later calls
 * return at once. RunTool and XServer::Start read a child's stdout through the pipe under a
 * deadline.
 */
#include "e2e_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

TempDir::TempDir() {
    char tmpl[] = "/tmp/tarkabab-e2e-XXXXXX";
    // mkdtemp fills in the Xs in place. On failure path_ stays empty and the destructor removes
    // nothing.
    if (mkdtemp(tmpl)) path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> MergedEnvironment(const Env &overrides, const Unset &removed) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // An entry without '=' is named by its whole text. Overridden names are dropped here and
        // appended at the end, so PATH=/bin with an override PATH=/x leaves a single PATH=/x.
        bool dropped = std::find(removed.begin(), removed.end(), name) != removed.end();
        for (const auto &o : overrides) dropped |= o.first == name;
        if (!dropped) env.push_back(entry);
    }
    for (const auto &o : overrides) env.push_back(o.first + "=" + o.second);
    return env;
}

bool Child::Start(const std::vector<std::string> &argv, const Env &env, const std::string &log_path,
                  int *out_fd, const Unset &removed) {
    std::vector<std::string> env_strings = MergedEnvironment(env, removed);
    std::vector<char *> args, envp;
    // These pointers point into argv and env_strings, which stay alive until execvpe copies them.
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env_strings) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // O_CLOEXEC keeps the log and pipe out of other children. dup2 gives the child fresh
    // descriptors without that flag, so its stdout and stderr survive exec.
    const int log_fd = open(log_path.empty() ? "/dev/null" : log_path.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) return false;
    int pipe_fds[2] = {-1, -1};
    if (out_fd && pipe2(pipe_fds, O_CLOEXEC) != 0) {
        close(log_fd);
        return false;
    }
    // Only async-signal-safe calls between fork and exec: other threads run.
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out_fd ? pipe_fds[1] : log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(log_fd);
    if (out_fd) {
        // Closing the write end in the parent lets the reader see end of file once the child
        // exits.
        close(pipe_fds[1]);
        if (pid_ < 0) {
            close(pipe_fds[0]);
            return false;
        }
        *out_fd = pipe_fds[0];
    }
    return pid_ > 0;
}

bool Child::Wait(int timeout_ms, int *status, Clock::time_point *when) {
    if (pid_ <= 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int st = 0;
        // Checks once per kPollMs until the deadline, so a timeout of 0 still checks once.
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            if (when) *when = Clock::now();
            if (status) *status = st;
            pid_ = -1;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

bool Child::Alive() {
    if (pid_ <= 0) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::Terminate(int grace_ms) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!Wait(grace_ms)) Kill();
}

void Child::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int RunTool(const std::vector<std::string> &argv, std::string *out, const Env &env, int timeout_ms) {
    Child child;
    int fd = -1;
    if (!child.Start(argv, env, "", &fd)) return -1;
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[4096];
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // Reading stops at end of file, on a read error, or when the time left, which bounds each
        // poll, runs out.
        if (poll(&p, 1, left) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    int status = 0;
    // The exit wait gets whatever time the reads left over. If none is left, Wait checks once, a
    // tool still running makes RunTool return -1, and the Child destructor kills it.
    const int left = std::max<int>(
        0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                                .count()));
    if (!child.Wait(left, &status)) return -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XServer::Start() {
    int fd = -1;
    // With -displayfd 1, Xvfb writes its display number and a newline to fd 1, which Start has
    // made the pipe.
    if (!xvfb_.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                     {}, "", &fd))
        return false;
    std::string number;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kToolTimeoutMs);
    char c;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms poll slice lets the loop recheck the deadline. A display number of 99
        // followed by a newline gives ":99".
        if (poll(&p, 1, kPollMs * 10) <= 0) continue;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fd);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
}

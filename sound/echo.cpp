// echo.cpp — spans of the game's own sound, for the half-duplex listener.
#include "echo.h"

#include <mutex>
#include <time.h>

namespace {

struct Span {
    int id;  // 0 = unused
    int64_t from;
    int64_t until;
};

std::mutex lock;
// Indexed by id modulo kEchoSpans, so each new span overwrites the one kEchoSpans ids older.
Span spans[kEchoSpans];
int next_id = 1;

}  // namespace

int64_t echo_now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int echo_sound_begin(int64_t until_us) {
    const int64_t now = echo_now_us();
    std::lock_guard<std::mutex> g(lock);
    const int id = next_id++;
    // Past the int range, ids restart at 1, so 0 keeps meaning unused.
    if (next_id <= 0) next_id = 1;
    spans[id % kEchoSpans] = Span{id, now, until_us < now ? now : until_us};
    return id;
}

void echo_sound_until(int id, int64_t until_us) {
    std::lock_guard<std::mutex> g(lock);
    Span &s = spans[id % kEchoSpans];
    // A newer span in the slot has another id, so a stale update is ignored.
    if (id <= 0 || s.id != id) return;
    s.until = until_us < s.from ? s.from : until_us;
}

int echo_heard(int64_t from_us, int64_t to_us) {
    std::lock_guard<std::mutex> g(lock);
    for (const Span &s : spans)
        if (s.id != 0 && from_us <= s.until + kEchoTailUs && to_us >= s.from) return 1;
    return 0;
}

void echo_forget() {
    std::lock_guard<std::mutex> g(lock);
    for (Span &s : spans) s = Span{0, 0, 0};
}

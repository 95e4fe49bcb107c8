// memdrv.cpp — serves a caller's samples (a buffer or a pull function), then
// a second of silence.
#include "memdrv.h"

#include "snd.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kSampleUs = 1000000 / 20000;  // 50 us a sample at 20000 Hz

// A buffer source is served through the same pull path as a caller's
// function: the device pulls from its own copy of the buffer's bounds.
struct Buffer {
    const int16_t *samples;
    std::size_t count;
    std::size_t position;
};

long pull_buffer(void *ctx, int16_t *out, std::size_t max) {
    Buffer &b = *static_cast<Buffer *>(ctx);
    const std::size_t n = std::min(max, b.count - b.position);
    if (n) std::memcpy(out, b.samples + b.position, n * sizeof(int16_t));
    b.position += n;
    return static_cast<long>(n);
}

struct Source {
    MemdrvPull pull;  // nullptr: none pending
    void *ctx;        // for a buffer: unused, the device points pull at its own Buffer
    Buffer buffer;
};

struct MemDevice {
    bool used;
    Source source;
    bool data_ended;          // pull has returned 0
    bool failed;              // pull has returned a negative value
    std::size_t tail_left;    // silence still to serve once the data has ended
    std::size_t served;       // samples served, data and silence
    int64_t start_us;         // capture time of sample 0; -1 unknown
    int64_t last_read_us;     // capture time of the last read's first sample
};

MemDevice devices[SND_MAX_HANDLES];
Source pending{};
int64_t pending_start_us = -1;

}  // namespace

void memdrv_set_start_time(int64_t first_sample_us) { pending_start_us = first_sample_us; }

void memdrv_set_source(const int16_t *samples, std::size_t count) {
    pending = samples ? Source{pull_buffer, nullptr, Buffer{samples, count, 0}} : Source{};
}

void memdrv_set_pull(MemdrvPull pull, void *ctx) {
    pending = pull ? Source{pull, ctx, Buffer{}} : Source{};
}

int memdrv_open(void **handle, unsigned, int, const char *) {
    if (!pending.pull) return SND_OPEN_FAILED;
    for (MemDevice &d : devices) {
        if (d.used) continue;
        d = MemDevice{true, pending, false, false, MEMDRV_TAIL_SAMPLES, 0, pending_start_us, -1};
        if (d.source.pull == pull_buffer) d.source.ctx = &d.source.buffer;
        pending = Source{};
        pending_start_us = -1;
        *handle = &d;
        return 0;
    }
    return SND_OPEN_FAILED;
}

int memdrv_close(void *handle) {
    if (!handle) return SND_CLOSE_HANDLE_FREE;
    static_cast<MemDevice *>(handle)->used = false;
    return 0;
}

int memdrv_start(void *handle) { return handle ? 0 : SND_START_FAILED; }
int memdrv_stop(void *) { return 0; }

int memdrv_read(void *handle, void *buffer, int bytes) {
    if (!handle || bytes < 0) return SND_READ_FAILED;
    MemDevice &d = *static_cast<MemDevice *>(handle);
    if (d.failed) return SND_READ_FAILED;
    const std::size_t want = static_cast<std::size_t>(bytes) / sizeof(int16_t);
    if (d.start_us >= 0) d.last_read_us = d.start_us + static_cast<int64_t>(d.served) * kSampleUs;
    int16_t *out = static_cast<int16_t *>(buffer);
    std::size_t got = 0;
    while (got < want && !d.data_ended) {
        const long n = d.source.pull(d.source.ctx, out + got, want - got);
        if (n < 0) {
            d.failed = true;
            return SND_READ_FAILED;
        }
        if (n == 0) d.data_ended = true;
        got += std::min(static_cast<std::size_t>(n), want - got);
    }
    if (d.data_ended) {
        const std::size_t silence = std::min(want - got, d.tail_left);
        std::memset(out + got, 0, silence * sizeof(int16_t));
        got += silence;
        d.tail_left -= silence;
    }
    d.served += got;
    return static_cast<int>(got * sizeof(int16_t));
}

int memdrv_when(void *handle, int64_t *first_sample_us) {
    if (!handle || !first_sample_us) return SND_WHEN_UNKNOWN;
    const MemDevice &d = *static_cast<MemDevice *>(handle);
    if (d.last_read_us < 0) return SND_WHEN_UNKNOWN;
    *first_sample_us = d.last_read_us;
    return 0;
}

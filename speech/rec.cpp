// rec.cpp — recogniser instances 1..3 and the listening call.
#include "rec.h"

#include "ep.h"
#include "nn.h"
#include "rec_probe.h"
#include "snd.h"

#include <cmath>
#include <new>

// rec_listen hands an overlong word's block code on as its own.
static_assert(int{REC_BLOCK_TOO_LONG} == int{REC_LISTEN_TOO_LONG}, "rec_listen passes the block's code on");

namespace {

// kOpenMode is passed to snd_open as its mode argument.
enum { kOpenMode = 2 };
// Turns rec_start's budget in seconds into bytes, at two bytes per sample. listen_loop then counts
// that budget down by each block's bytes.
constexpr int64_t kBytesPerSecond = FE_SAMPLE_RATE * 2;  // 16-bit mono
// Keeps log10 finite when the last frames hold no energy. With m = 0 the level comes to about
// -3024 dB, and rec_level returns 0.
constexpr double kLevelFloor = 1e-300;
constexpr double kLevelMeanSquare = 0.00390625;  // 1/256: energy of a frame -> mean square
// rec_level maps this dB value to 100 and a level snr_db below it to 0. Example: with snr_db 40, a
// frame at 67.298 dB gives 100 + 100 x (67.298 - 87.298) / 40 = 50.
constexpr float kLevelFullScaleDb = 87.298f;      // mean square of a full-scale sine
constexpr int kLevelFrames = 10;
constexpr int kLevelMax = 100;

// Instance numbers 1..REC_MAX_INSTANCES index this array directly. A slot whose device is 0 is
// free.
RecInstance slots[REC_MAX_INSTANCES + 1];  // index 0 unused
// Counts instances that finished rec_init. It is raised only after the device opens, so
// init_failed's test sees only the other instances.
int live_instances = 0;  // the process-wide tables live while this is above 0

// Nulls the pointer after delete[], so a second release of the same slot (init_failed, then
// rec_free) deletes nothing twice.
template <typename T> void release(T *&p) {
    delete[] p;
    p = nullptr;
}

// Frees every buffer that rec_init allocates. After a partial rec_init, the buffers that were
// never allocated are skipped because delete[] of nullptr does nothing.
void release_buffers(RecInstance *r) {
    release(r->word_pattern);
    release(r->speech_window);
    release(r->energy_ring);
    release(r->peak_ring);
    release(r->peak_history);
    release(r->frame_ring);
    release(r->block);
}

void release_tables() {
    nn_free();
    fe_free();
}

// Front end and networks; built by the first live instance, shared by the
// others, released with the last one.
int build_tables() {
    // A later instance shares the tables built by the first one, so there is nothing to build.
    if (live_instances > 0) return 0;
    // Any fe_init failure is reported as REC_INIT_FRONT_END. The comma operator releases the
    // tables first.
    if (fe_init(FE_FRAME_LEN, FE_SAMPLE_RATE) != 0) return release_tables(), REC_INIT_FRONT_END;
    int rc = nn_init_activation();
    // The NN_ERR_* codes pass through unchanged as rec_init's result. A failure part-way releases
    // whatever was built.
    if (rc >= 0) rc = nn_load(0);
    if (rc >= 0) rc = nn_load(1);
    if (rc < 0) release_tables();
    return rc < 0 ? rc : 0;
}

// Returns the slot only if it is in range and holds an open device. Every public call except
// rec_init goes through this check.
RecInstance *used(int instance) {
    RecInstance *r = rec_instance(instance);
    return r && r->device != 0 ? r : nullptr;
}

// Fails the rec_init step: everything this call took is given back.
int init_failed(RecInstance *r, int code, bool tables_built) {
    // Passing tables_built = true releases the tables only when no other instance lives, that is,
    // when this call built them.
    release_buffers(r);
    if (tables_built && live_instances == 0) release_tables();
    return code;
}

}  // namespace

RecInstance *rec_instance(int instance) {
    if (instance < 1 || instance > REC_MAX_INSTANCES) return nullptr;
    return &slots[instance];
}

int rec_init(int driver, const char *device_arg) {
    int n = 1;
    while (n <= REC_MAX_INSTANCES && slots[n].device != 0) ++n;
    if (n > REC_MAX_INSTANCES) return REC_INIT_NO_SLOT;
    RecInstance *r = &slots[n];
    r->run_state.store(REC_RUN_STOPPED, std::memory_order_relaxed);
    r->listening.store(0, std::memory_order_relaxed);
    // The parameters never change; only the first instance sets them, so a
    // second one opened beside a listening thread leaves them alone.
    if (live_instances == 0) rec_params = kRecDefaultParams;
    r->snr_db.store(REC_SNR_DEFAULT, std::memory_order_relaxed);
    r->block_len = FE_BLOCK_SAMPLES;
    r->budget = 0;
    ep_reset_word(&r->ep);
    r->word_first_frame = r->word_last_frame = 0;
    // -1 marks the block time as unknown until snd_when reports one.
    r->block_time_us = -1;

    // Per-instance buffers come before build_tables. A failure here therefore has no tables to
    // give back.
    if (!(r->block = new (std::nothrow) int16_t[FE_BLOCK_SAMPLES]()))
        return init_failed(r, REC_INIT_BLOCK_ALLOC, false);
    if (!(r->frame_ring = new (std::nothrow) float[REC_RING_VALUES]))
        return init_failed(r, REC_INIT_RING_ALLOC, false);
    if (!(r->peak_history = new (std::nothrow) float[rec_params.peakHistoryFrames]))
        return init_failed(r, REC_INIT_HISTORY_ALLOC, false);
    if (!(r->peak_ring = new (std::nothrow) float[REC_RING_FRAMES]))
        return init_failed(r, REC_INIT_LEVEL_ALLOC, false);
    if (!(r->energy_ring = new (std::nothrow) std::atomic<float>[REC_RING_FRAMES]))
        return init_failed(r, REC_INIT_LEVEL_ALLOC, false);
    const int tables = build_tables();
    // build_tables has already released its own partial work, so false is passed here.
    if (tables < 0) return init_failed(r, tables, false);
    if (!(r->speech_window = new (std::nothrow) float[REC_WINDOW_VALUES]()))
        return init_failed(r, REC_INIT_WINDOW_ALLOC, true);
    // Only the first instance derives patternValues. Later instances size word_pattern from the
    // same value.
    if (live_instances == 0) rec_params.patternValues = rec_params.patternFrames * FE_FEATURES;
    if (!(r->word_pattern = new (std::nothrow) float[rec_params.patternValues]()))
        return init_failed(r, REC_INIT_PATTERN_ALLOC, true);
    rec_reset_rings(r);

    // The last argument, twice block_len, equals block_bytes in listen_loop.
    const int h = snd_open(driver, kOpenMode, FE_SAMPLE_RATE, 2 * r->block_len, device_arg);
    if (h < 0) return init_failed(r, h, true);
    // device is set only after every step has succeeded. A failed rec_init leaves the slot free
    // for used() and for the next rec_init.
    r->device = h;
    live_instances++;
    return n;
}

int rec_free(int instance) {
    RecInstance *r = used(instance);
    if (!r) return REC_FREE_SLOT_FREE;
    // Freeing a capturing instance is refused. The caller must call rec_stop first.
    if (r->run_state.load(std::memory_order_relaxed) == REC_RUN_CAPTURING) return REC_FREE_CAPTURING;
    const int rc = snd_close(r->device);
    release_buffers(r);
    // The last instance freed takes the shared front-end and network tables with it.
    if (--live_instances == 0) release_tables();
    r->device = 0;
    return rc;
}

int rec_start(int instance, int budget_seconds) {
    RecInstance *r = used(instance);
    if (!r) return REC_START_SLOT_FREE;
    if (r->run_state.load(std::memory_order_relaxed) == REC_RUN_CAPTURING) return REC_START_CAPTURING;
    int rc;
    // Retries for as long as the device reports SND_START_AGAIN. Any other result ends the loop.
    while ((rc = snd_start(r->device)) == SND_START_AGAIN) {
    }
    if (rc != 0) return rc;
    rec_reset_rings(r);
    // The product is widened to 64 bits before multiplying. A budget of 0 means no limit, because
    // listen_loop skips the countdown then.
    r->budget = static_cast<int64_t>(budget_seconds) * kBytesPerSecond;
    // Release: the listening thread that sees "capturing" also sees the
    // freshly reset rings and budget.
    r->run_state.store(REC_RUN_CAPTURING, std::memory_order_release);
    return 0;
}

int rec_stop(int instance) {
    RecInstance *r = used(instance);
    if (!r) return REC_STOP_SLOT_FREE;
    if (r->run_state.load(std::memory_order_relaxed) == REC_RUN_STOPPED) return REC_STOP_STOPPED;
    // Stopped is stored before the device stops. A read that the stop cuts short then reports
    // REC_LISTEN_STOPPED, not a read failure.
    r->run_state.store(REC_RUN_STOPPED, std::memory_order_relaxed);
    return snd_stop(r->device);
}

namespace {

// Feeds one block at a time to rec_process_block until it stops asking for more. A completed word
// is then classified by network 1 from word_pattern.
int listen_loop(int instance, RecInstance *r) {
    const int block_bytes = r->block_len * 2;
    int rc;
    do {
        const int got = snd_read(r->device, r->block, block_bytes);
        if (snd_when(r->device, &r->block_time_us) != 0) r->block_time_us = -1;
        // The state check comes before the read-result checks, so a stop always wins over a failed
        // or short read.
        if (r->run_state.load(std::memory_order_acquire) == REC_RUN_STOPPED) return REC_LISTEN_STOPPED;
        if (got == SND_READ_FAILED) return REC_LISTEN_READ_FAILED;
        if (got < block_bytes) return REC_LISTEN_SHORT_READ;
        // Example: a 3 s budget ends the call with REC_LISTEN_SHORT_READ once 3 x kBytesPerSecond
        // bytes have been read, even mid-word.
        if (r->budget != 0) {
            r->budget -= got;
            if (r->budget <= 0) return REC_LISTEN_SHORT_READ;
        }
        rc = rec_process_block(instance, r->block);
    } while (rc == REC_BLOCK_MORE);
    if (rc < 0) return rc;  // REC_BLOCK_TOO_LONG, passed on as REC_LISTEN_TOO_LONG
    return nn_eval(1, r->word_pattern);
}

}  // namespace

int rec_listen(int instance) {
    RecInstance *r = used(instance);
    if (!r) return REC_LISTEN_NO_INSTANCE;
    if (r->run_state.load(std::memory_order_acquire) == REC_RUN_STOPPED) return REC_LISTEN_STOPPED;
    // Each call starts a fresh word in the endpointer. rec_word_frames then reports only this
    // call's word.
    ep_reset_word(&r->ep);
    // rec_level reads 0 whenever this flag is clear.
    r->listening.store(1, std::memory_order_relaxed);
    const int result = listen_loop(instance, r);
    r->listening.store(0, std::memory_order_relaxed);
    return result;
}

int rec_level(int instance) {
    RecInstance *r = used(instance);
    if (!r) return REC_LEVEL_SLOT_FREE;
    if (r->listening.load(std::memory_order_relaxed) == 0) return 0;
    // Scans the ten frames before ring_index, wrapping at REC_RING_FRAMES, and keeps the largest
    // energy.
    const int k = r->ring_index.load(std::memory_order_relaxed);
    float m = 0.0f;
    for (int i = 1; i <= kLevelFrames; ++i) {
        int pos = k - i;
        if (pos < 0) pos += REC_RING_FRAMES;
        const float e = r->energy_ring[pos].load(std::memory_order_relaxed);
        if (e > m) m = e;
    }
    const float lg = static_cast<float>(std::log10((m + kLevelFloor) * kLevelMeanSquare));
    const float db = 10.0f * lg;
    const float level = kLevelMax + kLevelMax * (db - kLevelFullScaleDb) /
                                        r->snr_db.load(std::memory_order_relaxed);
    // Written as a negation so that a NaN level also gives 0.
    if (!(level > 0.0f)) return 0;
    if (level >= kLevelMax) return kLevelMax;
    return static_cast<int>(level);
}

float rec_get_snr(int instance) {
    RecInstance *r = used(instance);
    return r ? r->snr_db.load(std::memory_order_relaxed) : REC_GET_SNR_SLOT_FREE;
}

int rec_set_snr(int instance, float value) {
    RecInstance *r = used(instance);
    if (!r) return REC_SET_SNR_SLOT_FREE;
    // The negated test also rejects NaN, leaving the old value.
    if (!(value > 0.0f && value <= REC_SNR_MAX)) return REC_SET_SNR_OUT_OF_RANGE;
    r->snr_db.store(value, std::memory_order_relaxed);
    return 0;
}

int rec_quiet(int instance, RecQuiet *out) {
    RecInstance *r = used(instance);
    if (!r) return REC_QUIET_SLOT_FREE;
    // A null out only checks the instance.
    if (out) {
        // Acquire pairs with the count's release: the level belongs to it.
        out->words = r->quiet_words.load(std::memory_order_acquire);
        out->needed_db = r->quiet_needed_db.load(std::memory_order_relaxed);
    }
    return 0;
}

int rec_word_frames(int instance, int64_t *first, int64_t *last) {
    RecInstance *r = used(instance);
    // word_end == -1 means the last rec_listen found no word.
    if (!r || r->ep.word_end == -1) return REC_WORD_FRAMES_NONE;
    if (first) *first = r->word_first_frame;
    if (last) *last = r->word_last_frame;
    return 0;
}

// ep.cpp — the block processor (endpointing and time normalisation).
#include "ep.h"

#include "echo.h"
#include "nn.h"
#include "rec_probe.h"

// Runs one recogniser instance over one block of audio at a time. Each frame is mean-removed and
// run through the front end into the frame ring. Its peak feeds both the peak ring and a rolling
// level history, and the maximum of that history sets the frame's level offset. The shifted,
// clamped 21-frame window goes to network 0. Its verdict, with echo frames excluded and the SNR
// gate applied, drives ep_update. Once a word has ended, ep_make_pattern turns its ring span into
// a fixed-size pattern. rec_reset_rings puts rings, history and counters back to the floor level.
RecParams rec_params = kRecDefaultParams;

namespace {

constexpr int kSpeechClass = 1;
constexpr int kSpeechNet = 0;

// The hooks are plain globals shared by every instance and read without a lock, so set them while
// no block is being processed.
RecFrameHook frame_hook = nullptr;
void *frame_hook_ctx = nullptr;
RecBlockHook block_hook = nullptr;
void *block_hook_ctx = nullptr;

// Only corrects one step below zero, which is enough for the window's j >= k - 20 and the endpoint
// lags: k = 3, j = -17 gives 383.
int wrap(int pos) { return pos < 0 ? pos + REC_RING_FRAMES : pos; }

// Window values stay within the empty-ring range of -0.5 to 0.5.
float clamp_window(float v) {
    if (v < REC_LEVEL_FLOOR) return REC_LEVEL_FLOOR;
    if (v > REC_WINDOW_CEIL) return REC_WINDOW_CEIL;
    return v;
}

}  // namespace

void rec_set_frame_hook(RecFrameHook hook, void *ctx) {
    frame_hook = hook;
    frame_hook_ctx = ctx;
}

void rec_set_block_hook(RecBlockHook hook, void *ctx) {
    block_hook = hook;
    block_hook_ctx = ctx;
}

// Sets start and end to -1, meaning no word is open yet, and zeroes every counter.
void ep_reset_word(EpState *ep) { *ep = EpState{-1, -1, 0, 0, 0, 0}; }

// While idle, counts consecutive speech frames and opens a word at startFrames, backdated: k = 50
// gives start 50 - 9 - 9 = 32, and k = 5 wraps to 387.
int ep_update(EpState *ep, const RecParams *p, int k, int speech) {
    if (ep->word_start == -1) {
        ep->speech_count = speech ? ep->speech_count + 1 : 0;
        if (ep->speech_count == p->startFrames) {
            ep->word_start = wrap(k - ep->speech_count - REC_START_LAG);
            return EP_STARTED;
        }
        return EP_NOTHING;
    }
    // The next frame would overwrite the word's first record, so the word no longer fits in the
    // ring.
    if (ep->word_start == (k + 1) % REC_RING_FRAMES) ep->overflow = 1;
    if (!speech) {
        ep->silence_count++;
        ep->resume_count = 0;
    } else if (ep->silence_count != 0) {
        ep->silence_count++;
        ep->resume_count++;
        if (ep->resume_count >= p->resumeFrames) ep->silence_count = ep->resume_count = 0;
    }
    // Fires once, since word_end stays set afterwards: k = 100 gives end 100 - 19 - 10 = 71.
    if (ep->word_end == -1 && ep->silence_count >= p->endFrames && ep->resume_count == 0) {
        ep->word_end = wrap(k - p->endFrames - REC_END_LAG);
        return EP_ENDED;
    }
    return EP_NOTHING;
}

// Handles wrap-around: start 390 and end 10 give 10 - 390 + 400 + 1 = 21 frames.
int ep_word_frames(int start, int end) {
    return end >= start ? end - start + 1 : end - start + REC_RING_FRAMES + 1;
}

void ep_make_pattern(const float *ring, const float *peak_ring, int start, int end,
                     const RecParams *p, float *pattern) {
    const int n = ep_word_frames(start, end);
    float m = REC_LEVEL_FLOOR;
    for (int i = 0; i < n; ++i) {
        const float v = peak_ring[(start + i) % REC_RING_FRAMES];
        if (v > m) m = v;
    }
    // The offset comes from the word's loudest frame, not from the rolling history, so the
    // pattern's level is the same wherever the word lies in the ring.
    const float offset = 0.5f - m;
    for (int i = 0; i < p->patternFrames; ++i) {
        // Row i takes frame floor(i*n/patternFrames): 78 frames give every second frame, while 20
        // frames repeat some. One subtraction suffices because the index stays below 800.
        int s = start + (i * n) / p->patternFrames;
        if (s >= REC_RING_FRAMES) s -= REC_RING_FRAMES;
        const float *rec = ring + s * FE_RECORD_VALUES + FE_FEATURE_FIRST;
        for (int f = 0; f < FE_FEATURES; ++f) *pattern++ = rec[f] + offset;
    }
}

void rec_reset_rings(RecInstance *r) {
    // Uses the current rec_params.peakHistoryFrames, so the parameters must be set before this
    // runs.
    for (int i = 0; i < rec_params.peakHistoryFrames; ++i) r->peak_history[i] = REC_LEVEL_FLOOR;
    for (int i = 0; i < REC_RING_FRAMES; ++i) {
        r->peak_ring[i] = REC_LEVEL_FLOOR;
        r->energy_ring[i].store(0.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < REC_RING_VALUES; ++i) r->frame_ring[i] = REC_LEVEL_FLOOR;
    r->history_index = 0;
    r->ring_index.store(0, std::memory_order_relaxed);
    r->frames = 0;
    r->quiet_run = r->quiet_run_gated = 0;
    r->quiet_run_offset = 0.0f;
    r->quiet_words.store(0, std::memory_order_relaxed);
    r->quiet_needed_db.store(0.0f, std::memory_order_relaxed);
}

namespace {

// Whether the speech window ending with the frame captured at t (-1:
// unknown) holds any of the game's own sound.
int window_heard_echo(int64_t t) {
    if (t < 0) return 0;
    // The window spans the 20 earlier frames, from t - 256000 us, up to the end of this frame at t
    // + 12800.
    return echo_heard(t - (REC_WINDOW_FRAMES - 1) * REC_FRAME_US, t + REC_FRAME_US);
}

// Follows runs of speech that network 0 hears, to count the words that
// the level gate alone kept out.
void track_held_back(RecInstance *r, const RecParams &p, int heard, int gated, float offset) {
    if (heard) {
        r->quiet_run++;
        if (gated) {
            // Keeps the smallest offset among the gated frames; a run with gated frames at offsets
            // 0.6 and 0.55 records 0.55, which is 38.5 dB.
            if (r->quiet_run_gated == 0 || offset < r->quiet_run_offset) r->quiet_run_offset = offset;
            r->quiet_run_gated++;
        }
        return;
    }
    if (r->quiet_run == 0) return;
    if (r->ep.word_start == -1 && r->quiet_run_gated >= p.startFrames) {
        r->quiet_needed_db.store(r->quiet_run_offset * FE_FEATURE_DB_SPAN, std::memory_order_relaxed);
        // Release order means a reader that loads the count with acquire order also sees the dB
        // value stored just before.
        r->quiet_words.fetch_add(1, std::memory_order_release);
    }
    r->quiet_run = r->quiet_run_gated = 0;
}

}  // namespace

int rec_process_block(int instance, int16_t *block) {
    RecInstance *r = rec_instance(instance);
    if (!r || r->device == 0) return REC_BLOCK_NO_INSTANCE;
    const RecParams &p = rec_params;
    if (block_hook) block_hook(block_hook_ctx, instance, block, FE_BLOCK_SAMPLES, r->frames);

    // One mean for the whole block is removed from each of its frames.
    const int mean = fe_block_mean(block);
    int k = r->ring_index.load(std::memory_order_relaxed);
    for (int f = 0; f < FE_FRAMES_PER_BLOCK; ++f) {
        int16_t *frame = block + f * FE_FRAME_LEN;
        const float energy = fe_remove_mean(frame, mean);
        r->energy_ring[k].store(energy, std::memory_order_relaxed);

        float *record = r->frame_ring + k * FE_RECORD_VALUES;
        const int16_t *src = frame;
        float *dst = record;
        fe_frame(&src, &dst);
        const float peak = fe_scale_record(record);
        r->peak_ring[k] = peak;
        r->peak_history[r->history_index] = peak;

        // The maximum includes the current frame, which was stored just above.
        float m = REC_LEVEL_FLOOR;
        for (int i = 0; i < p.peakHistoryFrames; ++i)
            if (r->peak_history[i] > m) m = r->peak_history[i];
        const float offset = 0.5f - m;

        float *w = r->speech_window;
        for (int j = k - (REC_WINDOW_FRAMES - 1); j <= k; ++j) {
            const float *rec = r->frame_ring + wrap(j) * FE_RECORD_VALUES + FE_FEATURE_FIRST;
            for (int v = 0; v < FE_FEATURES; ++v) *w++ = clamp_window(rec[v] + offset);
        }

        const int net = nn_eval(kSpeechNet, r->speech_window);
        // For example, a threshold of 35 dB gives a gate of 0.5, so speech needs offset <= 0.5,
        // meaning a recent peak of at least 0.
        const float gate = r->snr_db.load(std::memory_order_relaxed) / FE_FEATURE_DB_SPAN;
        const int64_t t = r->block_time_us < 0 ? -1 : r->block_time_us + f * REC_FRAME_US;
        const int echo = window_heard_echo(t);
        const int heard = net == kSpeechClass && !echo;
        const int speech = heard && offset <= gate;
        // Until the window holds real audio it shows the rings' empty fill,
        // which says nothing about the player's level.
        const int window_filled = r->frames >= REC_WINDOW_FRAMES - 1;
        track_held_back(r, p, heard && window_filled, heard && !speech, offset);

        const int step = ep_update(&r->ep, &p, k, speech);
        // Absolute frame numbers use the same backdating as the ring positions, so they are
        // negative for a word that starts within the first frames.
        if (step == EP_STARTED) r->word_first_frame = r->frames - (r->ep.speech_count + REC_START_LAG);
        if (step == EP_ENDED) r->word_last_frame = r->frames - (p.endFrames + REC_END_LAG);

        if (frame_hook) {
            const RecFrameInfo info{instance, r->frames, k, energy, peak, record,
                                    offset, net, speech, echo, r->speech_window};
            frame_hook(frame_hook_ctx, &info);
        }

        r->frames++;
        if (++k == REC_RING_FRAMES) k = 0;
        // Stored after each frame so other threads see a position whose record is complete.
        r->ring_index.store(k, std::memory_order_relaxed);
        if (++r->history_index == p.peakHistoryFrames) r->history_index = 0;
    }

    if (r->ep.word_end == -1) return REC_BLOCK_MORE;
    // An overflowed word is reported only once it has ended, and then no pattern is built.
    if (r->ep.overflow) return REC_BLOCK_TOO_LONG;
    ep_make_pattern(r->frame_ring, r->peak_ring, r->ep.word_start, r->ep.word_end, &p, r->word_pattern);
    return REC_BLOCK_WORD;
}

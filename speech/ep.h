// ep.h — the block processor: endpoint detection and time normalisation.
//
// rec_process_block takes one block of 2560 samples for one recogniser
// instance, runs the front end on its 10 frames, keeps the last 400 frame
// records in a ring, decides for each frame whether it is speech (network 0
// on a 21-frame window, gated by the level condition of the instance's SNR
// threshold), finds the first and last frame of a word and, once the word is
// complete, resamples it to 39 frames x 15 features for network 1.
//
// Per frame k (ring position) of the block:
//   energy ring[k] = frame energy; record k = front end output, scaled;
//   peak ring[k] = peak history[h] = frame peak;
//   offset = 0.5 - max(peak history);
//   window = clamp(features of frames k-20..k + offset, -0.5, 0.5);
//   speech = nn_eval(0, window) == 1 && offset <= snrDb / 70 && !echo;
//   ep_update(...).
//
// echo: any frame of the window was captured while the game's own sound
// could be heard (sound/echo.h; the block's capture time comes from the
// device, snd_when). Network 0 judges the window's middle frame from all
// 21, so one frame of a prompt in it is enough to distrust the decision.
// Such frames never open or extend a word. Blocks whose capture time is
// unknown (the memory driver without a clock) are never echo.
//
// Held-back speech: a run of frames that network 0 takes for speech (echo
// excluded), at least startFrames of them refused only by the level gate,
// with no word open when the run ends, is a word too quiet for the
// sensitivity. It is counted (quiet_words) with the sensitivity it would
// have needed (quiet_needed_db: 70 x the run's smallest level offset);
// rec_quiet (rec.h) reports both.
//
// The pieces are exposed so that a trainer builds its windows and patterns
// exactly as the runtime does: open an instance on the memory driver
// (memdrv.h), feed blocks with rec_process_block, and read speech_window
// and word_pattern from rec_instance(n), or watch every frame through the
// frame hook of rec_probe.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "fe.h"
#include "sensitivity.h"

// Process-wide recogniser parameters, set by every rec_init.
struct RecParams {
    int patternFrames;      // 39 frames in a word pattern
    int peakHistoryFrames;  // 39 frames of level history
    int startFrames;        // 9 consecutive speech frames open a word
    int endFrames;          // 19 silence frames close it
    int resumeFrames;       // 1 speech frame cancels a silence run
    int patternValues;      // patternFrames * 15
};

inline constexpr RecParams kRecDefaultParams = {39, 39, 9, 19, 1, 39 * FE_FEATURES};
extern RecParams rec_params;

enum {
    REC_MAX_INSTANCES = 3,             // instance numbers 1..3
    REC_RING_FRAMES = 400,             // about 5.1 s of frames
    REC_RING_VALUES = REC_RING_FRAMES * FE_RECORD_VALUES,  // 8400
    REC_WINDOW_FRAMES = 21,            // speech window: frames k-20..k
    REC_WINDOW_VALUES = REC_WINDOW_FRAMES * FE_FEATURES,   // 315
    REC_START_LAG = 9,                 // word start = k - speech count - 9
    REC_END_LAG = 10,                  // word end = k - endFrames - 10
    REC_RUN_CAPTURING = 1,
    REC_RUN_STOPPED = 2,
};

constexpr int64_t REC_FRAME_US = 12800;  // 256 samples at 20000 Hz

constexpr float REC_LEVEL_FLOOR = -0.5f;  // empty rings and windows
constexpr float REC_WINDOW_CEIL = 0.5f;

// Word-finding state, reset by every listening call.
struct EpState {
    int word_start;     // -1 or ring position of the first frame
    int word_end;       // -1 or ring position of the last frame
    int speech_count;   // consecutive speech frames while idle
    int silence_count;  // current silence run inside a word
    int resume_count;   // consecutive speech frames inside a silence run
    int overflow;       // 1 when the ring filled up before the word ended
};

// What ep_update did at this frame.
enum { EP_NOTHING = 0, EP_STARTED = 1, EP_ENDED = 2 };

void ep_reset_word(EpState *ep);
// Step of the word finder for the frame at ring position k.
int ep_update(EpState *ep, const RecParams *p, int k, int speech);
// Frames in the word from ring position start to end inclusive (1..400).
int ep_word_frames(int start, int end);
// Time normalisation: the word's frames resampled to p->patternFrames rows
// of 15 features, each plus 0.5 - (the word's loudest frame peak), into
// pattern. ring holds REC_RING_FRAMES records; peak_ring their peaks.
void ep_make_pattern(const float *ring, const float *peak_ring, int start, int end,
                     const RecParams *p, float *pattern);

// One recogniser instance. The atomics are read by the GUI thread while the
// listening thread runs (relaxed order is enough: each is one word).
struct RecInstance {
    int device;                       // snd handle; 0 = slot free
    std::atomic<int> run_state;       // REC_RUN_CAPTURING or REC_RUN_STOPPED
    int16_t *block;                   // FE_BLOCK_SAMPLES samples
    int block_len;                    // FE_BLOCK_SAMPLES
    int64_t budget;                   // bytes still allowed; 0 = unlimited
    std::atomic<int> listening;       // 1 inside rec_listen
    EpState ep;
    int history_index;                // next peak history slot
    std::atomic<int> ring_index;      // ring position k of the next frame
    float *speech_window;             // REC_WINDOW_VALUES
    float *word_pattern;              // rec_params.patternValues
    float *frame_ring;                // REC_RING_VALUES
    float *peak_ring;                 // REC_RING_FRAMES
    std::atomic<float> *energy_ring;  // REC_RING_FRAMES
    float *peak_history;              // rec_params.peakHistoryFrames
    std::atomic<float> snr_db;        // SNR threshold in dB, 0 < v <= 70
    int64_t frames;                   // frames processed since rec_start
    int64_t word_first_frame;         // absolute frame numbers of the word
    int64_t word_last_frame;          // (since rec_start); may be negative
    int64_t block_time_us;            // capture time of the block's first sample; -1 unknown
    int quiet_run;                    // current run of speech frames (network 0, no echo)
    int quiet_run_gated;              // ... of them refused only by the level gate
    float quiet_run_offset;           // the run's smallest level offset on a refused frame
    std::atomic<int> quiet_words;     // held-back words since rec_start
    std::atomic<float> quiet_needed_db;  // sensitivity the latest one needed
};

// The instance record for numbers 1..3 (free or not); nullptr otherwise.
RecInstance *rec_instance(int instance);

// Feeds one block (modified in place: mean removal) and says what came of it:
enum {
    REC_BLOCK_WORD = 0,          // a word pattern is ready in word_pattern
    REC_BLOCK_MORE = -1,         // no complete word yet: feed the next block
    REC_BLOCK_TOO_LONG = -2,     // the word outlasted the ring (no pattern)
    REC_BLOCK_NO_INSTANCE = -5,  // the slot is not in use
};
int rec_process_block(int instance, int16_t *block);

// Fills the rings and the level history as rec_start does (empty, -0.5),
// and clears the held-back speech count.
void rec_reset_rings(RecInstance *r);

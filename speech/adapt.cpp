// adapt.cpp — voice tuning: cutting takes, fine-tuning network 1, the
// left-out check and saved tunings.
#include "adapt.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ep.h"
#include "fe.h"
#include "memdrv.h"
#include "mlp.h"
#include "nn.h"
#include "noise.h"
#include "pattern_augment.h"
#include "rec.h"
#include "rec_probe.h"
#include "replay.h"
#include "resources.h"
#include "room.h"

const char *const kAdaptNearWords[] = {"kép", "rend", "igaz", "nép", "kérem", "pirul", "lép", "szép"};
// The count follows the array's size, so it stays right when the list changes.
const int kAdaptNearWordCount = static_cast<int>(sizeof kAdaptNearWords / sizeof kAdaptNearWords[0]);

namespace {

// The network index that mlp_from_image and nn_check_image are given for the built-in image and
// for saved tunings.
constexpr int kWordNet = 1;
constexpr int kHidden = 75;
constexpr int kPatternValues = ADAPT_PATTERN_VALUES;
// These assertions stop the build if the pattern width, class count or image size in adapt.h drift
// away from network 1 or the recogniser's parameters.
static_assert(ADAPT_PATTERN_VALUES == NN_INPUTS[1] && ADAPT_PATTERN_VALUES == kRecDefaultParams.patternValues,
              "the tuning learns the word pattern network 1 reads");
static_assert(ADAPT_CLASSES == NN_OUTPUTS[1], "network 1's classes");
// The nine header floats (kImageHeader), the unread floats, then each layer's weights with one
// bias per unit.
static_assert(ADAPT_IMAGE_FLOATS == 3 + 2 * 3 + NN_IMAGE_UNREAD + (NN_INPUTS[1] + 1) * 75 + (75 + 1) * NN_OUTPUTS[1],
              "network 1's image: 585-75-21");
// Units per layer, as Exact::pack lays them out: hidden layer, then output layer.
constexpr int kLayerUnits[2] = {kHidden, ADAPT_CLASSES};
// Longer takes are refused with ADAPT_ERR_TOO_LONG; every per-take buffer in the session is sized
// to this.
constexpr std::size_t kMaxTakeSamples = static_cast<std::size_t>(ADAPT_MAX_TAKE_SECONDS) * FE_SAMPLE_RATE;
// Rounded up so the tail of silence covers at least MEMDRV_TAIL_SAMPLES in whole blocks.
constexpr int kTailBlocks = (MEMDRV_TAIL_SAMPLES + FE_BLOCK_SAMPLES - 1) / FE_BLOCK_SAMPLES;  // silence after a take
// Each jitter copy moves both ends by -2..2 frames. A copy with both moves zero repeats the plain
// pattern and is skipped. A copy must keep n + de − ds ≥ 4 frames.
constexpr int kJitterFrames = 2;       // the ends move by up to this many frames either way
constexpr int kMinJitterWord = 4;      // a moved cut keeps at least this many frames
constexpr int kNoiseKindsUsed[] = {kNoiseWhite, kNoisePink, kNoiseBrown};
constexpr double kNoisySnrMin = 8, kNoisySnrMax = 30;   // dB, speech to added noise
constexpr double kNoisyGainMin = -12, kNoisyGainMax = 3;  // dB, the take's level moved
constexpr double kFragmentMin = 0.35, kFragmentMax = 0.6;  // share of the word a fragment keeps
// The noisy cuts' rooms, as training's: reverberation in two rooms of five,
// a microphone (not the telephone band), a tilt in half of them.
constexpr double kReverbChance = 0.4, kT60Min = 0.15, kT60Max = 0.7, kWetMin = 0.1, kWetMax = 0.5;
constexpr double kTiltChance = 0.5, kTiltDb = 4;
// Extra floats in s->reverb beyond the longest take.
constexpr int kReverbTail = 1200;      // room for the reverberator's delay lines
constexpr int kFadeSamples = 200;      // no click where a fragment is cut
constexpr int16_t kRailLow = -32700, kRailHigh = 32700;  // a sample this close to full scale is clipped
// adapt_check_image refuses a weight whose magnitude exceeds this; the test is written !(|w| <=
// limit), so NaN is refused too.
constexpr float kMaxWeight = 1e4f;     // no trained weight comes near this
// Also divides the row count in the progress arithmetic (run_steps and trained_run), so progress
// counts batches.
constexpr int kBatch = 128;
constexpr int kImageHeader = 9;        // mark, 256, layer count, three (a, b) pairs
constexpr float kFullScaleSnr = REC_SNR_MAX;

// Network 1 evaluated exactly as nn_eval does (fused multiply-adds in input
// order, the table-driven activation, the decision rule), on weights of the
// session's own: the registry's may be another network, and evaluating
// there would race the listening thread.
struct Exact {
    // Each group holds NN_LANES biases, then NN_LANES weights per input. With 8 lanes, say, unit 9
    // sits in group 1, lane 1: its bias at g[1] and its weight for input i at g[8 + 8i + 1].
    std::vector<float> packed[2];   // per layer: groups of NN_LANES units (nn_simd.cpp's layout)
    // packed must already have its size (adapt_create assigns it). Mlp weights are read row by
    // row, w[u × in + i].
    void pack(const Mlp &m) {
        const std::vector<float> *w[2] = {&m.w1, &m.w2}, *b[2] = {&m.b1, &m.b2};
        const int inputs[2] = {m.nIn, m.nHid};
        for (int l = 0; l < 2; l++) {
            const int units = kLayerUnits[l], in = inputs[l];
            const std::size_t group_floats = static_cast<std::size_t>(in + 1) * NN_LANES;
            std::vector<float> &p = packed[l];
            // Zeroing first leaves the padding lanes of the last group with zero weights. With 8
            // lanes, 75 hidden units take 10 groups and 5 padding lanes.
            std::fill(p.begin(), p.end(), 0.0f);
            for (int u = 0; u < units; u++) {
                float *g = p.data() + (u / NN_LANES) * group_floats;
                const int lane = u % NN_LANES;
                g[lane] = (*b[l])[u];
                for (int i = 0; i < in; i++) g[NN_LANES + i * NN_LANES + lane] = (*w[l])[static_cast<std::size_t>(u) * in + i];
            }
        }
    }
};

// CPU time of the calling thread only, so AdaptFigures reports the tuning thread's own work.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Groups needed for units, rounded up: 75 units in 8 lanes take 10 groups.
int groups_of(int units) { return (units + NN_LANES - 1) / NN_LANES; }

// One kept take: its class, loudness and fold, and the network's decision on it before and after
// tuning (-1 until a tuning has judged it).
struct Slot {
    int used = 0;
    int cls = 0;
    float level_db = 0;
    int before = 0, after = -1;   // decisions of the last tuning
    int fold = 0;
};

// What one pass of a take through the recogniser found.
struct Cut {
    // words counts the recogniser's words and overflow its too-long reports. overlap starts at -1,
    // so the first positive overlap is always taken.
    int words = 0;
    int overflow = 0;
    int64_t first = 0, last = 0;        // frames of the chosen word
    float peak = REC_LEVEL_FLOOR;       // its loudest frame peak
    int64_t overlap = -1;               // its overlap with the target frames
    int patterns = 0;                   // 1 + jitter copies written
    RecQuiet held_back{};               // words the level gate kept out (the core's report)
};

}  // namespace

// Everything one tuning session owns. Every buffer is sized in adapt_create, and the session's own
// recogniser instance is opened there.
struct AdaptSession {
    AdaptSetup setup;
    int instance = 0;
    std::vector<int16_t> mixed;         // a take with noise added, for the noisy cuts
    std::vector<float> room, noise, reverb;
    int16_t block[FE_BLOCK_SAMPLES];
    // Training rows: the replay set, then ADAPT_ROWS_PER_TAKE rows per slot.
    TrainSet set;
    // Rows below this index are replay rows; take rows follow, ADAPT_ROWS_PER_TAKE per slot.
    int replay_count = 0;
    // Indexed by row − replay_count; a dropped take only clears its flags and leaves its rows'
    // data in place.
    std::vector<uint8_t> row_used;      // per take row
    Slot slots[ADAPT_MAX_TAKES];
    std::vector<float> mean, spread;    // the replay set's: the training's standardisation
    Mlp base;                           // the built-in network 1, on standardised inputs
    Mlp net;                            // the one being trained
    // net with the standardisation folded back into its weights, so it reads raw recogniser
    // patterns; it is what exact packs and what the image holds.
    Mlp folded;                         // a trained one on the recogniser's values
    MlpWork *work = nullptr;
    std::vector<uint32_t> rows;
    Exact base_exact, exact;
    float act[NN_ACT_SIZE];
    std::vector<float> hidden_acc, out_acc;
    std::vector<float> image;           // the kept tuning
    std::vector<float> cut_patterns;    // (1 + jitter) patterns of the current cut
    int tuned = 0;
    AdaptFigures figures{};
};

namespace {

using LayerSums = void (*)(const float *, int, int, const float *, float *);

// Uses the AVX2 sums where the processor has them, and the scalar sums otherwise.
LayerSums layer_sums() { return nn_simd_available() ? nn_layer_sums_avx2 : nn_layer_sums_scalar; }

// Forward pass and decision, the recogniser's arithmetic.
int decide(AdaptSession *s, const Exact &e, const float *x) {
    // Uses the session's hidden_acc and out_acc as scratch, so calls for one session must not
    // overlap.
    const LayerSums sums = layer_sums();
    float *h = s->hidden_acc.data(), *o = s->out_acc.data();
    sums(e.packed[0].data(), kPatternValues, groups_of(kHidden), x, h);
    for (int u = 0; u < kHidden; u++) h[u] = s->act[nn_act_index(h[u])];
    sums(e.packed[1].data(), kHidden, groups_of(ADAPT_CLASSES), h, o);
    for (int u = 0; u < ADAPT_CLASSES; u++) o[u] = s->act[nn_act_index(o[u])];
    return nn_decide(o, ADAPT_CLASSES);
}

// A peak at REC_WINDOW_CEIL gives 0 dB; every other peak is scaled by FE_FEATURE_DB_SPAN from
// there.
float db_of_peak(float peak) { return (peak - REC_WINDOW_CEIL) * FE_FEATURE_DB_SPAN; }

// Inclusive ranges: [10, 20] and [15, 30] overlap by 20 − 15 + 1 = 6 frames; disjoint ranges give
// 0 or less.
int64_t overlap_of(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    return std::min(a1, b1) - std::max(a0, b0) + 1;
}

// Runs samples (then a second of digital silence, as the memory driver
// serves it) through the session's recogniser instance at snr_db. Chooses
// the word that overlaps [target_first, target_last] most (the first word
// when target_last < target_first) and writes its pattern, and up to
// `jitter` copies with the ends moved, to s->cut_patterns.
void cut(AdaptSession *s, const int16_t *samples, std::size_t count, float snr_db, int64_t target_first,
         int64_t target_last, int jitter, Rng *rng, Cut *c) {
    *c = Cut{};
    RecInstance *r = rec_instance(s->instance);
    // The sensitivity is set and the rings cleared on every pass, so each take is judged alone and
    // the held-back report covers only this take.
    rec_set_snr(s->instance, snr_db);
    rec_reset_rings(r);  // also clears the held-back report
    ep_reset_word(&r->ep);
    const bool targeted = target_last >= target_first;
    // The take's blocks rounded up, then kTailBlocks of silence so a word running to the end of
    // the take is still closed.
    const std::size_t blocks = (count + FE_BLOCK_SAMPLES - 1) / FE_BLOCK_SAMPLES + kTailBlocks;
    for (std::size_t b = 0; b < blocks; b++) {
        const std::size_t from = b * FE_BLOCK_SAMPLES;
        const std::size_t have = from < count ? std::min<std::size_t>(FE_BLOCK_SAMPLES, count - from) : 0;
        if (have) std::memcpy(s->block, samples + from, have * sizeof(int16_t));
        // The take's last partial block and every tail block are zero-padded to a full block.
        std::fill(s->block + have, s->block + FE_BLOCK_SAMPLES, 0);
        const int rc = rec_process_block(s->instance, s->block);
        if (rc == REC_BLOCK_MORE) continue;
        if (rc == REC_BLOCK_TOO_LONG) {
            c->overflow++;
        } else if (rc == REC_BLOCK_WORD) {
            c->words++;
            int64_t first = 0, last = 0;
            rec_word_frames(s->instance, &first, &last);
            // Untargeted passes keep the first word only: it scores 1 and later words score 0.
            const int64_t ov = targeted ? overlap_of(first, last, target_first, target_last) : (c->words == 1 ? 1 : 0);
            // Strictly greater, so on equal overlaps the earlier word is kept.
            if (ov > 0 && ov > c->overlap) {
                c->overlap = ov;
                c->first = first;
                c->last = last;
                const int start = r->ep.word_start, end = r->ep.word_end, n = ep_word_frames(start, end);
                c->peak = REC_LEVEL_FLOOR;
                // The word's frames are read around the ring, so a word wrapping past the ring's
                // end is still measured.
                for (int i = 0; i < n; i++) c->peak = std::max(c->peak, r->peak_ring[(start + i) % REC_RING_FRAMES]);
                std::copy(r->word_pattern, r->word_pattern + kPatternValues, s->cut_patterns.begin());
                c->patterns = 1;
                // Draws that are skipped still use up a turn, so a pass writes at most jitter
                // copies, not exactly that many. Words longer than ADAPT_MAX_WORD_FRAMES get no
                // copies.
                for (int j = 0; j < jitter && n <= ADAPT_MAX_WORD_FRAMES; j++) {
                    const int ds = rng->below(2 * kJitterFrames + 1) - kJitterFrames;
                    const int de = rng->below(2 * kJitterFrames + 1) - kJitterFrames;
                    if ((ds == 0 && de == 0) || n + de - ds < kMinJitterWord) continue;
                    // Adding REC_RING_FRAMES before the modulo keeps a start moved back past ring
                    // index 0 from going negative.
                    ep_make_pattern(r->frame_ring, r->peak_ring, (start + ds + REC_RING_FRAMES) % REC_RING_FRAMES,
                                    (end + de + REC_RING_FRAMES) % REC_RING_FRAMES, &rec_params,
                                    s->cut_patterns.data() + static_cast<std::size_t>(c->patterns) * kPatternValues);
                    c->patterns++;
                }
            }
        }
        ep_reset_word(&r->ep);  // as the next listening call does
    }
    // The words the level gate kept out during this pass, which judge turns into the too-quiet
    // verdict.
    rec_quiet(s->instance, &c->held_back);
}

// Frames become sample offsets, clamped to the take. Example: 100 samples at the rails among 4000
// word samples give 0.025.
float clipped_share(const int16_t *samples, std::size_t count, int64_t first, int64_t last) {
    const std::size_t a = static_cast<std::size_t>(std::max<int64_t>(0, first)) * FE_FRAME_LEN;
    const std::size_t b = std::min(count, static_cast<std::size_t>(last + 1) * FE_FRAME_LEN);
    if (b <= a) return 0;
    std::size_t clipped = 0;
    for (std::size_t i = a; i < b; i++) clipped += samples[i] <= kRailLow || samples[i] >= kRailHigh;
    return static_cast<float>(clipped) / static_cast<float>(b - a);
}

int judge(AdaptSession *s, const int16_t *samples, std::size_t count, float snr_db, Rng *rng, int jitter,
          AdaptTake *t, Cut *c) {
    // An untargeted pass: the take's first word is the one judged.
    cut(s, samples, count, snr_db, 0, -1, jitter, rng, c);
    *t = AdaptTake{};
    t->words = c->words;
    if (c->words == 0 && c->overflow == 0) {
        // The same report as the game's "Halkan hallak" hint.
        const bool quiet = c->held_back.words > 0;
        t->verdict = quiet ? ADAPT_TAKE_TOO_QUIET : ADAPT_TAKE_NOTHING;
        // needed_db is reported positive; the take's level is its negation.
        t->level_db = quiet ? -c->held_back.needed_db : 0.0f;
        return ADAPT_OK;
    }
    // Verdicts are checked in order: clipping first, then length, then a cut word. A word is cut
    // when there is more than one word, or when it starts at frame 0 or ends on the take's last
    // frame.
    t->first_frame = c->first;
    t->last_frame = c->last;
    t->level_db = db_of_peak(c->peak);
    t->clipped_share = c->words ? clipped_share(samples, count, c->first, c->last) : 0.0f;
    if (t->clipped_share >= ADAPT_CLIP_SHARE) t->verdict = ADAPT_TAKE_TOO_LOUD;
    else if (c->overflow || c->last - c->first + 1 > ADAPT_MAX_WORD_FRAMES) t->verdict = ADAPT_TAKE_TOO_LONG;
    else if (c->words > 1 || c->first <= 0 || c->last >= static_cast<int64_t>((count + FE_FRAME_LEN - 1) / FE_FRAME_LEN) - 1)
        t->verdict = ADAPT_TAKE_CUT;
    else t->verdict = ADAPT_TAKE_OK;
    return ADAPT_OK;
}

std::size_t take_row(const AdaptSession *s, int slot, int k) {
    // Example: 5000 replay rows and slot 2 give row 5000 + 2 × ADAPT_ROWS_PER_TAKE + k.
    return static_cast<std::size_t>(s->replay_count) + static_cast<std::size_t>(slot) * ADAPT_ROWS_PER_TAKE + k;
}

void store_row(AdaptSession *s, std::size_t row, const float *pattern, int cls) {
    std::copy(pattern, pattern + kPatternValues, s->set.x.begin() + row * kPatternValues);
    s->set.label[row] = cls;
    // Take rows carry player_weight, multiplied by negative_weight for class 0; replay rows get
    // negative_weight alone (adapt_create).
    s->set.weight[row] = s->setup.player_weight * (cls == 0 ? s->setup.negative_weight : 1.0f);
    s->row_used[row - s->replay_count] = 1;
}

// The take in another room: reverberation, a microphone, noise of a random
// kind at a random SNR, another level.
void make_noisy(AdaptSession *s, const int16_t *samples, std::size_t count, int64_t first, int64_t last, Rng &rng) {
    float *x = s->room.data();
    for (std::size_t i = 0; i < count; i++) x[i] = samples[i];
    if (rng.chance(kReverbChance)) {
        const float t60 = static_cast<float>(rng.uniform(kT60Min, kT60Max));
        reverberate(x, count, t60, static_cast<float>(rng.uniform(kWetMin, kWetMax)), rng, &s->reverb);
    }
    const int mic = rng.below(kMicTelephone);
    const float tilt = rng.chance(kTiltChance) ? static_cast<float>(rng.uniform(-kTiltDb, kTiltDb)) : 0.0f;
    Mic m = mic_make(mic, tilt, rng);
    m.apply(x, count);
    const int kind = kNoiseKindsUsed[rng.below(static_cast<int>(sizeof kNoiseKindsUsed / sizeof kNoiseKindsUsed[0]))];
    const double snr = rng.uniform(kNoisySnrMin, kNoisySnrMax), gain = std::pow(10.0, rng.uniform(kNoisyGainMin, kNoisyGainMax) / 20);
    noise_steady(kind, s->noise.data(), count, rng);
    // The noise is scaled so the speech power over the word's samples, against the noise power
    // over the whole take, gives snr. g = √(ps / pn × 10^(−snr/10)): at 20 dB the noise power is
    // 1/100 of the speech power.
    const std::size_t a = static_cast<std::size_t>(std::max<int64_t>(0, first)) * FE_FRAME_LEN;
    const std::size_t b = std::min(count, static_cast<std::size_t>(last + 1) * FE_FRAME_LEN);
    double ps = 0, pn = 0;
    for (std::size_t i = a; i < b; i++) ps += static_cast<double>(x[i]) * x[i];
    for (std::size_t i = 0; i < count; i++) pn += static_cast<double>(s->noise[i]) * s->noise[i];
    ps /= std::max<std::size_t>(1, b - a);
    pn /= std::max<std::size_t>(1, count);
    const double g = pn > 0 ? std::sqrt(ps / pn * std::pow(10.0, -snr / 10)) : 0;
    for (std::size_t i = 0; i < count; i++) {
        // The level change is applied after mixing, and the result is clamped to the 16-bit range.
        const double v = std::lround((x[i] + g * s->noise[i]) * gain);
        s->mixed[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
}

// The take with the word's head or tail replaced by the take's own lead
// (its room, without the word), faded at the cut.
void make_fragment(AdaptSession *s, const int16_t *samples, std::size_t count, int64_t first, int64_t last, Rng &rng,
                   int64_t *frag_first, int64_t *frag_last) {
    const std::size_t a = static_cast<std::size_t>(std::max<int64_t>(0, first)) * FE_FRAME_LEN;
    const std::size_t b = std::min(count, static_cast<std::size_t>(last + 1) * FE_FRAME_LEN);
    // head keeps the word's start, [a, a + keep), and replaces the rest. Otherwise it keeps the
    // word's end, [b − keep, b).
    const bool head = rng.chance(0.5);
    const std::size_t keep = static_cast<std::size_t>((b - a) * rng.uniform(kFragmentMin, kFragmentMax));
    const std::size_t cut_from = head ? a + keep : a, cut_to = head ? b : b - keep;  // [from, to) is replaced
    std::copy(samples, samples + count, s->mixed.begin());
    // At least 1, so a word starting at sample 0 cannot make the modulo divide by zero; the
    // replacement then repeats sample 0.
    const std::size_t lead = std::max<std::size_t>(1, a);
    for (std::size_t i = cut_from; i < cut_to; i++) s->mixed[i] = samples[(i - cut_from) % lead];
    // The fade lies inside the kept part and runs up to 200 samples back from the cut. At the cut
    // the gain is 0 (all lead sound), rising to the original further in.
    for (std::size_t j = 0; j < kFadeSamples && j < keep; j++) {
        const float g = static_cast<float>(j) / kFadeSamples;
        const std::size_t i = head ? cut_from - 1 - j : cut_to + j;
        s->mixed[i] = static_cast<int16_t>(std::lround(s->mixed[i] * g + samples[(i + lead) % lead] * (1 - g)));
    }
    *frag_first = static_cast<int64_t>((head ? a : cut_to) / FE_FRAME_LEN);
    *frag_last = static_cast<int64_t>(((head ? cut_from : b) - 1) / FE_FRAME_LEN);
}

// progress, ctx and cancel are the caller's. done holds the steps of earlier runs and total the
// steps of every run.
struct StepCtx {
    AdaptProgress progress;
    void *ctx;
    const std::atomic<int> *cancel;
    long done, total;
};

// Adds the finished runs' steps, so progress runs across all runs. Returns false once cancel is
// set, which makes mlp_train stop.
bool on_step(void *p, long done, long) {
    auto *c = static_cast<StepCtx *>(p);
    if (c->progress) c->progress(c->ctx, c->done + done, c->total);
    return !(c->cancel && c->cancel->load(std::memory_order_relaxed));
}

// The rows of one run: the replay rows learnt from and every used row of the
// kept takes outside fold `leave` (-1: none left out).
std::size_t gather_rows(AdaptSession *s, int leave) {
    std::size_t n = 0;
    // A positive replay_rows keeps only that many replay rows, counted from the first; zero or
    // less keeps them all.
    const int replay = s->setup.replay_rows > 0 ? std::min(s->setup.replay_rows, s->replay_count) : s->replay_count;
    for (int i = 0; i < replay; i++) s->rows[n++] = static_cast<uint32_t>(i);
    for (int slot = 0; slot < ADAPT_MAX_TAKES; slot++) {
        if (!s->slots[slot].used || s->slots[slot].fold == leave) continue;
        for (int k = 0; k < ADAPT_ROWS_PER_TAKE; k++) {
            const std::size_t row = take_row(s, slot, k);
            if (s->row_used[row - s->replay_count]) s->rows[n++] = static_cast<uint32_t>(row);
        }
    }
    return n;
}

// Folds: the n-th kept take of each word goes to fold n mod folds; the
// player's non-words take the folds in turn.
void assign_folds(AdaptSession *s, int folds) {
    // Counts per class. Example: folds 3 and four takes of one word give folds 0, 1, 2, 0. With
    // folds 0, every take gets fold 0.
    int seen[ADAPT_CLASSES] = {};
    for (Slot &t : s->slots)
        if (t.used) t.fold = folds > 0 ? seen[t.cls]++ % folds : 0;
}

int trained_run(AdaptSession *s, int leave, int run, StepCtx *step) {
    const std::size_t n = gather_rows(s, leave);
    // Every run starts again from the built-in network, so a fold's result owes nothing to the
    // other folds.
    s->net = s->base;
    TrainOptions o;
    o.epochs = s->setup.epochs;
    o.batch = kBatch;
    o.rate = s->setup.rate;
    o.inputNoise = s->setup.input_noise;
    o.noneClass = 0;
    o.augment = augment_pattern;
    o.mean = s->mean.data();
    o.spread = s->spread.data();
    o.seed = seed_mix(s->setup.seed, 300, run);
    o.name = nullptr;
    o.threads = 1;
    o.rows = s->rows.data();
    o.rowCount = n;
    o.step = on_step;
    o.stepCtx = step;
    o.work = s->work;
    const int rc = mlp_train(&s->net, s->set, o, nullptr, nullptr);
    // Advances by this run's planned steps, the same figure run_steps gave, so the next run's
    // progress starts where the plan expects.
    step->done += static_cast<long>(o.epochs) * static_cast<long>((n + kBatch - 1) / kBatch);
    if (rc == MLP_STOPPED) return ADAPT_CANCELLED;
    s->folded = s->net;
    // The training sees standardised inputs; folding moves mean and spread into the weights, so
    // exact decides on the recogniser's raw patterns.
    mlp_fold_standardisation(&s->folded, s->mean, s->spread);
    s->exact.pack(s->folded);
    return ADAPT_OK;
}

long run_steps(AdaptSession *s, int leave) {
    // Must match trained_run's arithmetic, or the progress total would not equal the steps
    // counted.
    return static_cast<long>(s->setup.epochs) * static_cast<long>((gather_rows(s, leave) + kBatch - 1) / kBatch);
}

bool image_header_is_base(const float *image) {
    // The header must match exactly: the mark, 256, three layers, and then each layer's units with
    // 1.
    const float head[kImageHeader] = {NN_IMAGE_MARK, 256, 3, ADAPT_PATTERN_VALUES, 1, kHidden, 1, ADAPT_CLASSES, 1};
    for (int i = 0; i < kImageHeader; i++)
        if (image[i] != head[i]) return false;
    return true;
}

// Little-endian whatever the host's byte order, as adapt_write_image writes.
float read_le_float(const unsigned char *p) {
    const uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

// Checks the replay set and the built-in image before allocating anything. Every later failure
// frees what was made, and *session stays null then.
int adapt_create(const AdaptSetup *setup, AdaptSession **session) {
    if (!setup || !session) return ADAPT_ERR_ARGS;
    *session = nullptr;
    int count = 0, frames = 0, bands = 0;
    if (replay_header(setup->replay, setup->replay_bytes, &count, &frames, &bands) != REPLAY_OK ||
        frames != kRecDefaultParams.patternFrames || bands != FE_FEATURES)
        return ADAPT_ERR_REPLAY;
    const ResEntry *res = res_find("net1.f32");
    if (!res || res->size != ADAPT_IMAGE_FLOATS * sizeof(float)) return ADAPT_ERR_BASE;
    std::vector<float> base_image(ADAPT_IMAGE_FLOATS);
    for (int i = 0; i < ADAPT_IMAGE_FLOATS; i++) base_image[i] = read_le_float(res->data + 4 * i);
    if (adapt_check_image(base_image.data(), base_image.size()) != ADAPT_IMAGE_OK) return ADAPT_ERR_BASE;

    AdaptSession *s = new (std::nothrow) AdaptSession;
    if (!s) return ADAPT_ERR_ALLOC;
    s->setup = *setup;
    s->setup.noisy_cuts = std::max(0, std::min<int>(ADAPT_NOISY_CUTS, s->setup.noisy_cuts));
    s->setup.fragment_cuts = std::max(0, std::min<int>(ADAPT_FRAGMENT_CUTS, s->setup.fragment_cuts));
    s->setup.folds = std::max(0, std::min<int>(ADAPT_FOLDS, s->setup.folds));
    if (s->setup.folds == 1) s->setup.folds = 0;  // one fold would leave every take out at once
    try {
        // Every replay row plus the rows of every slot. The take rows are allocated up front, so
        // adding a take needs no allocation.
        const std::size_t rows = static_cast<std::size_t>(count) + static_cast<std::size_t>(ADAPT_MAX_TAKES) * ADAPT_ROWS_PER_TAKE;
        s->set.nIn = kPatternValues;
        s->set.x.assign(rows * kPatternValues, 0.0f);
        s->set.label.assign(rows, 0);
        s->set.weight.assign(rows, 1.0f);
        s->row_used.assign(rows - count, 0);
        s->rows.assign(rows, 0);
        s->mixed.assign(kMaxTakeSamples, 0);
        s->noise.assign(kMaxTakeSamples, 0.0f);
        s->room.assign(kMaxTakeSamples, 0.0f);
        s->reverb.assign(kMaxTakeSamples + kReverbTail, 0.0f);
        s->cut_patterns.assign(static_cast<std::size_t>(1 + ADAPT_JITTER_CUTS) * kPatternValues, 0.0f);
        s->hidden_acc.assign(static_cast<std::size_t>(groups_of(kHidden)) * NN_LANES, 0.0f);
        s->out_acc.assign(static_cast<std::size_t>(groups_of(ADAPT_CLASSES)) * NN_LANES, 0.0f);
        s->image.assign(ADAPT_IMAGE_FLOATS, 0.0f);
        for (Exact *e : {&s->base_exact, &s->exact}) {
            e->packed[0].assign(static_cast<std::size_t>(groups_of(kHidden)) * NN_LANES * (kPatternValues + 1), 0.0f);
            e->packed[1].assign(static_cast<std::size_t>(groups_of(ADAPT_CLASSES)) * NN_LANES * (kHidden + 1), 0.0f);
        }
    } catch (const std::bad_alloc &) {
        delete s;
        return ADAPT_ERR_ALLOC;
    }
    if (replay_decode(setup->replay, setup->replay_bytes, frames, bands, s->set.x.data(), s->set.label.data(), count) !=
        count) {
        delete s;
        return ADAPT_ERR_REPLAY;
    }
    s->replay_count = count;
    // Replay rows carry negative_weight for class 0 but not player_weight.
    for (int i = 0; i < count; i++) s->set.weight[i] = s->set.label[i] == 0 ? setup->negative_weight : 1.0f;
    // The standardisation comes from the replay rows only, so the player's takes never shift it.
    input_spread(s->set, static_cast<std::size_t>(count), &s->mean, &s->spread);

    mlp_from_image(kWordNet, base_image.data(), base_image.size(), &s->base);
    // base_exact is packed from the image's own values, before the unfold, so its decisions match
    // the recogniser's. base is then moved to standardised inputs for training.
    s->base_exact.pack(s->base);
    mlp_unfold_standardisation(&s->base, s->mean, s->spread);
    s->net = s->base;
    s->folded = s->base;
    // The work area is sized for the whole set, replay and take rows.
    s->work = mlp_work_new(s->base, s->set.size());
    if (!s->work) {
        delete s;
        return ADAPT_ERR_ALLOC;
    }

    // The session's own recogniser instance, fed block by block (no device
    // reads): an empty memory source is all it needs to open.
    static const int16_t kNothing[1] = {0};
    // rec_init on the memory driver opens with this empty source; the source is cleared again if
    // opening fails.
    memdrv_set_source(kNothing, 0);
    s->instance = rec_init(MEMDRV_DRIVER, "");
    if (s->instance < 0) {
        memdrv_set_source(nullptr, 0);
        mlp_work_free(s->work);
        delete s;
        return ADAPT_ERR_RECOGNISER;
    }
    // The activation table that decide indexes with nn_act_index.
    for (int i = 0; i < NN_ACT_SIZE; i++) s->act[i] = nn_activation(i);
    *session = s;
    return ADAPT_OK;
}

// A null session is ignored.
void adapt_free(AdaptSession *s) {
    if (!s) return;
    rec_free(s->instance);
    mlp_work_free(s->work);
    delete s;
}

int adapt_judge(AdaptSession *s, const int16_t *samples, std::size_t count, float snr_db, AdaptTake *take) {
    // The SNR test is written as !(…), so NaN is refused too. The fixed seed makes repeated
    // judgements of one take agree.
    if (!s || !samples || !take || !(snr_db > 0 && snr_db <= kFullScaleSnr)) return ADAPT_ERR_ARGS;
    if (count > kMaxTakeSamples) return ADAPT_ERR_TOO_LONG;
    Rng rng(s->setup.seed);
    Cut c;
    return judge(s, samples, count, snr_db, &rng, 0, take, &c);
}

int adapt_add_take(AdaptSession *s, int slot, int cls, const int16_t *samples, std::size_t count, float snr_db,
                   AdaptTake *take) {
    if (!s || !samples || !take || slot < 0 || slot >= ADAPT_MAX_TAKES || cls < 0 || cls >= ADAPT_CLASSES ||
        !(snr_db > 0 && snr_db <= kFullScaleSnr))
        return ADAPT_ERR_ARGS;
    if (count > kMaxTakeSamples) return ADAPT_ERR_TOO_LONG;
    // The slot is emptied first, so a refused take leaves it empty rather than holding the old
    // one.
    adapt_drop_take(s, slot);
    // Seeds depend on the session seed, the slot and the cut's number, so the same take in the
    // same slot gives the same rows.
    Rng rng(seed_mix(s->setup.seed, 40, slot));
    Cut c;
    // Stores the plain pattern and its jitter copies. Each noisy cut aims at the original word's
    // frames and adds up to one jitter copy.
    judge(s, samples, count, snr_db, &rng, ADAPT_JITTER_CUTS, take, &c);
    if (take->verdict != ADAPT_TAKE_OK) return ADAPT_ERR_TAKE;
    int k = 0;
    for (int p = 0; p < c.patterns; p++)
        store_row(s, take_row(s, slot, k++), s->cut_patterns.data() + static_cast<std::size_t>(p) * kPatternValues, cls);
    const int64_t first = c.first, last = c.last;
    for (int v = 0; v < s->setup.noisy_cuts; v++) {
        Rng nr(seed_mix(s->setup.seed, 41, slot, v));
        make_noisy(s, samples, count, first, last, nr);
        Cut noisy;
        cut(s, s->mixed.data(), count, snr_db, first, last, 1, &nr, &noisy);
        for (int p = 0; p < noisy.patterns; p++)
            store_row(s, take_row(s, slot, k++), s->cut_patterns.data() + static_cast<std::size_t>(p) * kPatternValues, cls);
    }
    // Fragments exist only for word classes; each is stored as class 0, so a part of a word is
    // learnt as no word.
    for (int f = 0; f < s->setup.fragment_cuts && cls > 0; f++) {
        Rng fr(seed_mix(s->setup.seed, 42, slot, f));
        int64_t ff = 0, fl = 0;
        make_fragment(s, samples, count, first, last, fr, &ff, &fl);
        Cut frag;
        cut(s, s->mixed.data(), count, snr_db, ff, fl, 0, &fr, &frag);
        if (frag.patterns) store_row(s, take_row(s, slot, k++), s->cut_patterns.data(), 0);
    }
    Slot &t = s->slots[slot];
    t = Slot{};
    t.used = 1;
    t.cls = cls;
    t.level_db = take->level_db;
    // The built-in network's decision on the take's first row, the plain unjittered pattern.
    t.before = decide(s, s->base_exact, s->set.x.data() + take_row(s, slot, 0) * kPatternValues);
    return ADAPT_OK;
}

void adapt_drop_take(AdaptSession *s, int slot) {
    if (!s || slot < 0 || slot >= ADAPT_MAX_TAKES) return;
    s->slots[slot] = Slot{};
    // Only the used flags are cleared; the rows' data stays until a new take overwrites it.
    for (int k = 0; k < ADAPT_ROWS_PER_TAKE; k++) s->row_used[take_row(s, slot, k) - s->replay_count] = 0;
}

int adapt_take_count(const AdaptSession *s) {
    if (!s) return 0;
    int n = 0;
    for (const Slot &t : s->slots) n += t.used;
    return n;
}

int adapt_tune(AdaptSession *s, AdaptProgress progress, void *ctx, const std::atomic<int> *cancel) {
    if (!s) return ADAPT_ERR_ARGS;
    int words = 0;
    // At least one take of a word (class > 0) is needed; class-0 takes alone are refused.
    for (const Slot &t : s->slots) words += t.used && t.cls > 0;
    if (words == 0) return ADAPT_ERR_NO_TAKES;
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_seconds();
    const int folds = s->setup.folds;
    assign_folds(s, folds);
    StepCtx step{progress, ctx, cancel, 0, 0};
    // The progress total is the sum of all fold runs plus the final run.
    for (int f = 0; f < folds; f++) step.total += run_steps(s, f);
    step.total += run_steps(s, -1);

    int after[ADAPT_MAX_TAKES];
    std::fill(after, after + ADAPT_MAX_TAKES, -1);
    // Each fold's takes are decided by a network trained without them: the left-out check. Without
    // folds, every after stays -1.
    for (int f = 0; f < folds; f++) {
        if (trained_run(s, f, f, &step) == ADAPT_CANCELLED) return ADAPT_CANCELLED;
        for (int slot = 0; slot < ADAPT_MAX_TAKES; slot++)
            if (s->slots[slot].used && s->slots[slot].fold == f)
                after[slot] = decide(s, s->exact, s->set.x.data() + take_row(s, slot, 0) * kPatternValues);
    }
    // The final run learns from every take, and its folded network becomes the tuning's image. A
    // cancel returns before image, figures or tuned are touched.
    if (trained_run(s, -1, folds, &step) == ADAPT_CANCELLED) return ADAPT_CANCELLED;

    mlp_image_into(s->folded, s->image.data());
    AdaptFigures f{};
    for (int slot = 0; slot < ADAPT_MAX_TAKES; slot++) {
        Slot &t = s->slots[slot];
        if (!t.used) continue;
        t.after = after[slot];
        if (t.cls > 0) {
            f.words++;
            // Correct words, and words taken for another word, before and after. For class-0
            // takes, any decision above 0 counts as a false word.
            f.words_before += t.before == t.cls;
            f.words_after += t.after == t.cls;
            f.substituted_before += t.before > 0 && t.before != t.cls;
            f.substituted_after += t.after > 0 && t.after != t.cls;
        } else {
            f.negatives++;
            f.negatives_before += t.before > 0;
            f.negatives_after += t.after > 0;
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu_seconds = thread_cpu_seconds() - cpu0;
    s->figures = f;
    s->tuned = 1;
    return ADAPT_OK;
}

int adapt_figures(const AdaptSession *s, AdaptFigures *figures) {
    if (!s || !figures) return ADAPT_ERR_ARGS;
    if (!s->tuned) return ADAPT_ERR_NOT_TUNED;
    *figures = s->figures;
    return ADAPT_OK;
}

int adapt_image(const AdaptSession *s, float *image, std::size_t capacity) {
    if (!s || !image || capacity < ADAPT_IMAGE_FLOATS) return ADAPT_ERR_ARGS;
    if (!s->tuned) return ADAPT_ERR_NOT_TUNED;
    std::copy(s->image.begin(), s->image.end(), image);
    return ADAPT_OK;
}

int adapt_take_result(const AdaptSession *s, int slot, int *before, int *after) {
    if (!s || slot < 0 || slot >= ADAPT_MAX_TAKES || !s->slots[slot].used) return ADAPT_ERR_ARGS;
    if (!s->tuned) return ADAPT_ERR_NOT_TUNED;
    if (before) *before = s->slots[slot].before;
    if (after) *after = s->slots[slot].after;
    return ADAPT_OK;
}

float adapt_propose_snr_from(const float *levels_db, int count) {
    if (!levels_db || count <= 0) return 0.0f;
    float quietest = levels_db[0];
    for (int i = 1; i < count; i++) quietest = std::min(quietest, levels_db[i]);
    // The quietest take sets the proposal. Example: levels -20 and -35.4 give ceil(35.4 +
    // ADAPT_SNR_SPARE_DB), clamped between ADAPT_SNR_LOWEST and REC_SNR_MAX. No levels give 0.
    const float snr = std::ceil(-quietest + ADAPT_SNR_SPARE_DB);
    return std::max(ADAPT_SNR_LOWEST, std::min(kFullScaleSnr, snr));
}

float adapt_propose_snr(const AdaptSession *s) {
    if (!s) return 0.0f;
    float levels[ADAPT_MAX_TAKES];
    int n = 0;
    for (const Slot &t : s->slots)
        if (t.used) levels[n++] = t.level_db;
    return adapt_propose_snr_from(levels, n);
}

int adapt_check_image(const float *image, std::size_t count) {
    // Checks size, then layout, then shape, then every weight past the header and the unread
    // floats. The first failing check decides the code.
    if (!image || count != ADAPT_IMAGE_FLOATS) return ADAPT_IMAGE_SIZE;
    int layers = 0, sizes[NN_MAX_LAYERS] = {};
    if (nn_check_image(kWordNet, image, count, &layers, sizes) != 0) return ADAPT_IMAGE_LAYOUT;
    if (layers != 3 || sizes[1] != kHidden || !image_header_is_base(image)) return ADAPT_IMAGE_SHAPE;
    for (std::size_t i = kImageHeader + NN_IMAGE_UNREAD; i < count; i++)
        if (!(std::fabs(image[i]) <= kMaxWeight)) return ADAPT_IMAGE_VALUE;
    return ADAPT_IMAGE_OK;
}

int adapt_read_image(const char *path, float *image) {
    if (!path || !image) return ADAPT_IMAGE_NO_FILE;
    FILE *f = std::fopen(path, "rb");
    if (!f) return ADAPT_IMAGE_NO_FILE;
    unsigned char buf[4];
    std::size_t n = 0;
    bool longer = false;
    // Reads at most ADAPT_IMAGE_FLOATS floats into the caller's buffer, which must hold that many.
    // A longer file stops the loop and is refused.
    while (std::fread(buf, 1, 4, f) == 4) {
        if (n == ADAPT_IMAGE_FLOATS) {
            longer = true;
            break;
        }
        image[n++] = read_le_float(buf);
    }
    // After a full read, any byte still left is a partial float. The buffer may hold part of an
    // image even when an error is returned.
    const bool tail = !longer && std::fgetc(f) != EOF;  // a partial float at the end
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return ADAPT_IMAGE_NO_FILE;
    if (longer || tail || n != ADAPT_IMAGE_FLOATS) return ADAPT_IMAGE_SIZE;
    return adapt_check_image(image, n);
}

int adapt_write_image(const char *path, const float *image) {
    if (!path || !image) return ADAPT_IMAGE_WRITE;
    // Writes to path + ".tmp" and renames it into place only when every write succeeded, so a
    // failed write leaves path as it was.
    const std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return ADAPT_IMAGE_WRITE;
    bool ok = true;
    for (int i = 0; i < ADAPT_IMAGE_FLOATS && ok; i++) {
        uint32_t u;
        std::memcpy(&u, &image[i], sizeof u);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        ok = std::fwrite(b, 1, 4, f) == 4;
    }
    // The results of fflush and fclose count, since a write error may only show when the buffer is
    // flushed.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return ADAPT_IMAGE_WRITE;
    }
    return ADAPT_IMAGE_OK;
}

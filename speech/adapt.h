// adapt.h — voice tuning: network 1 learns the player's own voice.
//
// The speaker-independent word network knows synthetic voices well and
// real people less well; a few takes of the player's own words are enough
// for it to know that voice. The tuning goes on training network 1
// (585-75-21, the recogniser's activation and decision rule) from its
// built-in weights on the player's takes, mixed with the replay set
// (replay.h: word patterns of the training corpus, non-words included) so
// that other voices' words and the rejection of non-words stay. Nothing
// else changes: the result is a NetworkImage for network 1 that replaces
// the built-in one (nn_install_image), network 0 and the rest as they are.
//
// Every take is cut as the game hears it: the recogniser's own block
// processor and network 0, at the player's sensitivity, on an instance of
// the session's own (memory driver). Besides the word as cut, the tuning
// learns each take cut again with its ends moved by up to two frames and
// cut again in other rooms (reverberation in two of five, a microphone,
// white, pink or brown noise at 8..30 dB SNR, another level: room.h and
// noise.h, the trainer's own); and every epoch each pattern gets a fresh room of its own (the trainer's
// pattern_augment.h: microphone colouring, noise floor, time warp, vocal
// tract, gate), exactly as the trainer does. The head or the tail of a
// word alone (a third to three fifths of it), cut as the game would cut it,
// is learnt as a non-word in the player's voice, as the training corpus has
// fragments of its speakers' words.
//
// The figures say how well the tuning works on takes it did not learn
// from: the takes are split into ADAPT_FOLDS folds (the n-th take of every
// word goes to fold n mod 3, the player's non-words in turn), a network is
// tuned on all folds but one and decides the takes of the left-out fold,
// for each fold; then the network that is kept is tuned on every take.
// With three takes a word that is "tuned on two takes of each word, tested
// on the third", three times over: an estimate for new takes of the kept
// network, which learnt from one take more (so a slightly cautious one).
//
// Use:
//
//   AdaptSetup setup;                         // defaults; replay set from the caller
//   setup.replay = bytes; setup.replay_bytes = size;
//   AdaptSession *s;
//   if (adapt_create(&setup, &s) != ADAPT_OK) ...
//   AdaptTake t;
//   adapt_add_take(s, slot, cls, samples, count, snr, &t);   // judges; keeps it if usable
//   ...
//   adapt_tune(s, progress, ctx, &cancel);                   // a worker thread
//   AdaptFigures f; adapt_figures(s, &f);
//   float image[ADAPT_IMAGE_FLOATS]; adapt_image(s, image, ADAPT_IMAGE_FLOATS);
//   adapt_free(s);
//
// Threads. adapt_create, adapt_judge, adapt_add_take and adapt_free run the
// recogniser core on the session's own instance; the core lets instances
// work on different threads at once, so they may run beside the game's
// listening thread, one call at a time per session. adapt_tune touches
// nothing but the session's own memory: one thread at a time (a worker),
// beside a running listener. adapt_drop_take, adapt_take_count,
// adapt_propose_snr and the read-outs (adapt_figures, adapt_image,
// adapt_take_result) touch only the session: any one thread, not while
// adapt_tune runs. adapt_check_image,
// adapt_read_image and adapt_write_image need no session: any thread.
//
// A session allocates in adapt_create only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum {
    ADAPT_MAX_TAKES = 160,                 // takes one session holds (slots 0 .. 159)
    ADAPT_MAX_TAKE_SECONDS = 8,            // longest take, lead and tail silence included
    ADAPT_FOLDS = 3,                       // folds of the left-out check
    ADAPT_NOISY_CUTS = 8,                  // cuts of each take in noise (at most)
    ADAPT_JITTER_CUTS = 2,                 // copies of the word as cut with its ends moved
    ADAPT_FRAGMENT_CUTS = 2,               // a word's head or tail alone, learnt as a non-word
    ADAPT_ROWS_PER_TAKE = 1 + ADAPT_JITTER_CUTS + 2 * ADAPT_NOISY_CUTS + ADAPT_FRAGMENT_CUTS,
    ADAPT_IMAGE_FLOATS = 45565,            // network 1's NetworkImage: 585-75-21
    ADAPT_MAX_WORD_FRAMES = 200,           // 2.56 s: a longer word is "too long"
    ADAPT_PATTERN_VALUES = 585,
    ADAPT_CLASSES = 21,                    // class 0 (not a word) and the vocabulary 1 .. 20
};

constexpr float ADAPT_SNR_SPARE_DB = 10.0f;  // sensitivity proposed: the quietest word + this
constexpr float ADAPT_SNR_LOWEST = 10.0f;    // never proposed below this
constexpr float ADAPT_CLIP_SHARE = 0.001f;   // a word with this share of samples at the rails is clipped

// Results of the session calls.
enum {
    ADAPT_OK = 0,
    ADAPT_CANCELLED = 1,          // adapt_tune: the cancel flag was raised; nothing changed
    ADAPT_ERR_ARGS = -1,          // a null pointer, a slot or class out of range
    ADAPT_ERR_ALLOC = -2,         // adapt_create: memory
    ADAPT_ERR_REPLAY = -3,        // adapt_create: the replay set does not decode
    ADAPT_ERR_BASE = -4,          // adapt_create: the built-in network 1 is not a 585-75-21 image
    ADAPT_ERR_RECOGNISER = -5,    // adapt_create: no recogniser instance (all slots busy ...)
    ADAPT_ERR_TAKE = -6,          // adapt_add_take: the take is not usable (see its verdict)
    ADAPT_ERR_NO_TAKES = -7,      // adapt_tune: no vocabulary take to learn from
    ADAPT_ERR_NOT_TUNED = -8,     // a read-out before a successful adapt_tune
    ADAPT_ERR_TOO_LONG = -9,      // a take longer than ADAPT_MAX_TAKE_SECONDS
};

// Results of the image checks and files: why a saved tuning is refused.
enum {
    ADAPT_IMAGE_OK = 0,
    ADAPT_IMAGE_NO_FILE = -20,    // cannot be opened or read
    ADAPT_IMAGE_SIZE = -21,       // not ADAPT_IMAGE_FLOATS floats (wrong size, truncated, longer)
    ADAPT_IMAGE_LAYOUT = -22,     // the recogniser would not load it as network 1 (nn_check_image)
    ADAPT_IMAGE_SHAPE = -23,      // loads, but is not the built-in network 1's shape (585-75-21,
                                  // same header): not derived from it
    ADAPT_IMAGE_VALUE = -24,      // a weight or bias is NaN, infinite or absurdly large
    ADAPT_IMAGE_WRITE = -25,      // adapt_write_image could not write the file
};

// What the take judge says about a take.
enum AdaptVerdict {
    ADAPT_TAKE_OK = 0,            // exactly one word, cut whole by the endpointer
    ADAPT_TAKE_NOTHING = 1,       // nothing heard: network 0 found no speech
    ADAPT_TAKE_TOO_QUIET = 2,     // speech, but the level gate held it back at this sensitivity
    ADAPT_TAKE_TOO_LOUD = 3,      // the word is clipped
    ADAPT_TAKE_TOO_LONG = 4,      // the word lasts longer than ADAPT_MAX_WORD_FRAMES (or the ring)
    ADAPT_TAKE_CUT = 5,           // two words, or a word cut off by the start or end of the take
};

struct AdaptTake {
    int verdict;                  // AdaptVerdict
    int words;                    // words the endpointer completed
    int64_t first_frame;          // the (first) word's frames, 12.8 ms each, from the take's start
    int64_t last_frame;
    float level_db;               // loudest band of the word (or of the held-back speech), dB
                                  // re the recogniser's reference; the gate needs >= -sensitivity
    float clipped_share;          // share of the word's samples at the rails
};

// Read-out of a tuning: how many takes the built-in and the tuned network
// decide right, each take decided by a network that did not learn it.
struct AdaptFigures {
    int words;                    // vocabulary takes
    int words_before;             // ... recognised by the built-in network
    int words_after;              // ... by the tuned network that left them out
    int substituted_before;       // ... taken for another vocabulary word
    int substituted_after;
    int negatives;                // the player's non-word takes (class 0)
    int negatives_before;         // ... accepted as a word (should be 0)
    int negatives_after;
    double seconds;               // time adapt_tune took (wall clock)
    double cpu_seconds;           // processor time of the tuning thread
};

// Called on the tuning thread after every training step: done of total.
using AdaptProgress = void (*)(void *ctx, long done, long total);

// The recipe. The defaults were chosen on the tuning speakers of `make eval`
// (docs/recognition.md, notes at its end): a brisker step, more epochs or a
// heavier player weight gained less than a point there, and so did a replay
// set of 6000 patterns for a third more time; the noisy cuts gained five
// points of the left-out check, the fragments took three points off the
// non-words accepted, and the class 0 weight of 3 keeps those near the
// built-in network's at a cost of a point or two of words.
struct AdaptSetup {
    const unsigned char *replay = nullptr;  // the replay set (replay.h), kept by the caller
    std::size_t replay_bytes = 0;
    int replay_rows = 0;          // replay patterns learnt from (0: all of the set)
    int epochs = 12;
    float rate = 3e-3f;           // Adam's step, decayed to a tenth over the epochs
    float player_weight = 4.0f;   // weight of a pattern of the player's against a replay one
    float negative_weight = 3.0f; // class 0 patterns count this much more
    float input_noise = 0.3f;     // input noise in spreads, as in training
    int noisy_cuts = ADAPT_NOISY_CUTS;  // 0 .. ADAPT_NOISY_CUTS
    int fragment_cuts = ADAPT_FRAGMENT_CUTS;  // 0 .. ADAPT_FRAGMENT_CUTS
    int folds = ADAPT_FOLDS;      // 0: no left-out check (the figures then say nothing after)
    uint64_t seed = 1;
};

struct AdaptSession;

int adapt_create(const AdaptSetup *setup, AdaptSession **session);
void adapt_free(AdaptSession *session);

// Judges a take (signed 16-bit mono at 20000 Hz, with some silence before
// and after the word) at the sensitivity snr_db, as the game would hear it.
// ADAPT_OK with *take filled, or ADAPT_ERR_ARGS / ADAPT_ERR_TOO_LONG.
int adapt_judge(AdaptSession *session, const int16_t *samples, std::size_t count, float snr_db, AdaptTake *take);

// Judges a take and, when its verdict is ADAPT_TAKE_OK, keeps its patterns
// in slot 0 .. ADAPT_MAX_TAKES-1 as class cls (1 .. 20, or 0 for the
// player's own non-words), replacing what the slot held. ADAPT_OK, or
// ADAPT_ERR_TAKE (the slot is then empty; *take says why), or an error.
int adapt_add_take(AdaptSession *session, int slot, int cls, const int16_t *samples, std::size_t count,
                   float snr_db, AdaptTake *take);
void adapt_drop_take(AdaptSession *session, int slot);
int adapt_take_count(const AdaptSession *session);

// Tunes on the kept takes: the left-out check, then the network kept.
// ADAPT_OK, ADAPT_CANCELLED (as soon as *cancel is non-zero; the session
// keeps its previous result), ADAPT_ERR_NO_TAKES. progress may be null.
int adapt_tune(AdaptSession *session, AdaptProgress progress, void *ctx, const std::atomic<int> *cancel);

int adapt_figures(const AdaptSession *session, AdaptFigures *figures);
// The tuned network 1 as a NetworkImage of ADAPT_IMAGE_FLOATS floats.
int adapt_image(const AdaptSession *session, float *image, std::size_t capacity);
// The classes the built-in and the left-out tuned network decided for the
// take in slot (after = -1 without a left-out check). ADAPT_OK or an error.
int adapt_take_result(const AdaptSession *session, int slot, int *before, int *after);

// The sensitivity (dB, whole) that lets every kept word through with
// ADAPT_SNR_SPARE_DB to spare: the quietest word's loudest band, plus the
// spare, within ADAPT_SNR_LOWEST .. 70. 0 when no take is kept.
float adapt_propose_snr(const AdaptSession *session);
// The same from a list of word levels (AdaptTake::level_db).
float adapt_propose_snr_from(const float *levels_db, int count);

// A saved tuning: ADAPT_IMAGE_OK or the ADAPT_IMAGE_* reason to refuse it.
int adapt_check_image(const float *image, std::size_t count);
// Reads a saved tuning (little-endian float32) into image[ADAPT_IMAGE_FLOATS]
// and checks it. On any refusal the image is not to be used.
int adapt_read_image(const char *path, float *image);
// Writes an image, through a temporary file renamed into place, so that an
// interrupted save leaves the old file whole. ADAPT_IMAGE_OK or _WRITE.
int adapt_write_image(const char *path, const float *image);

// The everyday words the window asks for once each, to learn to reject
// in the player's voice (UTF-8).
extern const char *const kAdaptNearWords[];
extern const int kAdaptNearWordCount;

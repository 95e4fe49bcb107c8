// replay.h — the replay set: word patterns of the training corpus, stored small.
//
// The voice tuning (adapt.h) goes on training network 1 on the player's
// takes mixed with these patterns, so that other voices' words and the
// rejection of non-words stay as the built-in network has them. The set is
// made once from `make train`'s harvested patterns (tarkabab-replay) and
// compiled into the program.
//
// A pattern is 39 frames x 15 bands in the recogniser's scale (1.0 per
// 70 dB, loudest cell 0.5 or just under). Each value is stored as its depth
// below 0.5, x = 0.5 - v, in whole steps (REPLAY_STEPS a unit: 2.9 dB, an
// error of at most 1.5 dB, well under the noise the training adds to every
// input), clamped to 0 .. REPLAY_DEPTH_MAX (digital silence lies near 44.6).
// The steps are predicted from the band below and the frame before
// (LOCO-I's median predictor) and the residuals written as adaptive Rice
// codes, one context per band: about three bits a value.
//
// Stored form (little-endian):
//   bytes 0..3     "TKRP"
//   bytes 4..5     format version, REPLAY_VERSION
//   bytes 6..7     frames per pattern (39)
//   bytes 8..9     bands per frame (15)
//   bytes 10..11   quantisation steps per unit, 1 .. REPLAY_MAX_STEPS
//   bytes 12..15   pattern count n
//   bytes 16..16+n-1  the class of each pattern, 0 .. 20
//   then the coded values of pattern 0, 1, ... n-1, one bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    REPLAY_VERSION = 1,
    REPLAY_HEADER_BYTES = 16,
    REPLAY_STEPS = 24,          // quantisation steps per 1.0 (70 dB) that the tool writes
    REPLAY_MAX_STEPS = 255,
    REPLAY_DEPTH_MAX = 60,      // deepest value kept, below 0.5
    REPLAY_MAX_CLASS = 20,
};

// Results.
enum {
    REPLAY_OK = 0,
    REPLAY_ERR_MAGIC = -1,      // not a replay set
    REPLAY_ERR_VERSION = -2,    // a format this program does not read
    REPLAY_ERR_SHAPE = -3,      // patterns of another size than asked for
    REPLAY_ERR_TRUNCATED = -4,  // the data ends before its last pattern
    REPLAY_ERR_CAPACITY = -5,   // more patterns than the caller has room for
    REPLAY_ERR_LABEL = -6,      // a class outside 0 .. 20
};

// Reads the header: pattern count, frames, bands and steps per unit (any
// pointer may be null). REPLAY_OK or a code.
int replay_header(const unsigned char *data, std::size_t bytes, int *count, int *frames, int *bands,
                  int *steps = nullptr);

// Decodes every pattern into patterns[i * frames * bands ...] and its class
// into labels[i]. The caller's shape must be the stored one and capacity at
// least the count. Returns the count, or a code above (nothing is valid).
int replay_decode(const unsigned char *data, std::size_t bytes, int frames, int bands, float *patterns,
                  int *labels, int capacity);

// Encodes count patterns of frames x bands values in steps_per_unit steps
// (for the tool that makes the set). REPLAY_OK, REPLAY_ERR_LABEL or
// REPLAY_ERR_VERSION (steps out of range).
int replay_encode(const float *patterns, const int *labels, int count, int frames, int bands, int steps_per_unit,
                  std::vector<unsigned char> *out);

// The value a pattern value becomes when stored and read back.
float replay_quantise(float v, int steps_per_unit);

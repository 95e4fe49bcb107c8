// noise.h — steady noises of a room, for the trainer's sessions and the
// voice tuning's takes.
//
// noise_steady fills x with one kind of noise at an arbitrary level (the
// caller scales it to the wanted signal-to-noise ratio). Babble is made of
// other speakers' words, which only the corpus has (tools/corpus/augment.h);
// it is listed here so that the kinds keep one numbering.
#pragma once

#include <cstddef>

#include "rng.h"

enum NoiseKind { kNoiseWhite, kNoisePink, kNoiseBrown, kNoiseHum, kNoiseBabble, kNoiseFan, kNoiseKinds };

const char *noise_name(int kind);

// Fills x[0 .. n-1]; false (x untouched) for babble or an unknown kind.
bool noise_steady(int kind, float *x, size_t n, Rng &rng);

// room.h — a room and a microphone on audio, for the trainer's sessions
// (tools/corpus/augment.h) and the voice tuning's takes (adapt.h).
//
//   Mic m = mic_make(kMicCheap, tiltDb, rng);   // draws its corners from rng
//   reverberate(x, n, t60, wet, rng, &scratch);  // in place
//   m.apply(x, n);                               // in place, keeps its state
//
// Samples are floats in 16-bit sample units at 20000 Hz.
#pragma once

#include <cstddef>
#include <vector>

#include "rng.h"

enum MicKind { kMicFlat, kMicCheap, kMicHeadset, kMicTelephone, kMicKinds };

// RBJ biquad, direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad pass(bool high, double fc, double q = 0.7071);
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// The microphone: a chain of biquads and a first-order tilt.
struct Mic {
    enum { kMaxStages = 4 };
    Biquad stages[kMaxStages];
    int count = 0;
    double tiltA = 0;     // > 0: pre-emphasis x - a x[-1]; < 0: one-pole low-pass
    double prevX = 0, prevY = 0;
    void apply(float *x, size_t n);
};

// A microphone of one kind: flat (50 Hz high-pass), cheap (high-pass at
// 120 .. 350 Hz, low-pass at 3.5 .. 7 kHz), headset (80 .. 200 Hz, 5 ..
// 8.5 kHz) or telephone band (300 .. 3400 Hz, two poles each side), with a
// spectral tilt of tiltDb per octave.
Mic mic_make(int kind, float tiltDb, Rng &rng);

// Schroeder reverberator (four combs in parallel, two all-passes in series)
// of reverberation time t60 seconds, mixed in at `wet`; nothing when either
// is 0. scratch grows to the length of x (once, then it is reused).
void reverberate(float *x, size_t n, float t60, float wet, Rng &rng, std::vector<float> *scratch);

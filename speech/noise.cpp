// noise.cpp — white, pink, brown, hum and fan noise.
#include "noise.h"

#include <cmath>

#include "fe.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRate = FE_SAMPLE_RATE;

// The order matches NoiseKind, including babble, so indices stay aligned.
const char *const kNoiseNames[kNoiseKinds] = {"white", "pink", "brown", "hum", "babble", "fan"};

}  // namespace

// Kinds outside the list are named "?".
const char *noise_name(int kind) { return kind >= 0 && kind < kNoiseKinds ? kNoiseNames[kind] : "?"; }

bool noise_steady(int kind, float *x, size_t n, Rng &rng) {
    switch (kind) {
    case kNoiseWhite:
        for (size_t i = 0; i < n; i++) x[i] = (float)rng.gauss();
        break;
    case kNoisePink: {  // Paul Kellet's refined pink filter
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (size_t i = 0; i < n; i++) {
            double w = rng.gauss();
            b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520; b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
            x[i] = (float)(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            // b6 is updated after its use, so each sample adds the previous sample's term.
            b6 = w * 0.115926;
        }
        break;
    }
    case kNoiseBrown: {
        double y = 0;
        // The 0.997 leak keeps the sum bounded, unlike a pure random walk.
        for (size_t i = 0; i < n; i++) { y = 0.997 * y + rng.gauss(); x[i] = (float)y; }
        break;
    }
    case kNoiseHum: {
        // The mains frequency is 50 or 60 Hz with 12 harmonics. Each harmonic gets a random phase
        // and an amplitude divided by a random growing factor, over a small white floor.
        double f0 = rng.chance(0.5) ? 50 : 60, amp[12], ph[12];
        for (int h = 0; h < 12; h++) { amp[h] = rng.uniform(0, 1) / (1 + h * rng.uniform(0, 1)); ph[h] = rng.uniform(0, 2 * kPi); }
        for (size_t i = 0; i < n; i++) {
            double s = 0.02 * rng.gauss();
            // The phase is computed from the sample index each time rather than accumulated.
            for (int h = 0; h < 12; h++) s += amp[h] * std::sin(2 * kPi * f0 * (h + 1) * i / kRate + ph[h]);
            x[i] = (float)s;
        }
        break;
    }
    case kNoiseFan: {
        // The fan is one-pole low-passed noise with a random pole, plus a blade tone and its
        // octave. The whole signal is amplitude-modulated by 20 % at a random rate of 2..12 Hz.
        double p = rng.uniform(0.85, 0.98), blade = rng.uniform(80, 250), am = rng.uniform(2, 12);
        double y = 0;
        for (size_t i = 0; i < n; i++) {
            y = p * y + (1 - p) * rng.gauss() * 8;
            double t = i / kRate;
            double tone = 0.3 * std::sin(2 * kPi * blade * t) + 0.15 * std::sin(4 * kPi * blade * t);
            x[i] = (float)((y + tone) * (1 + 0.2 * std::sin(2 * kPi * am * t)));
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

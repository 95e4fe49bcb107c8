// room.cpp — microphones and reverberation on audio.
#include "room.h"

#include <algorithm>
#include <cmath>

#include "fe.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRate = FE_SAMPLE_RATE;
constexpr int kCombs = 4;
constexpr double kCombMs[kCombs] = {29.7, 37.1, 41.1, 43.7};
constexpr double kAllPassMs[2] = {5.0, 1.7};
// Longest comb at the largest scale, plus one: at 20000 Hz, 43.7 ms × 1.3 is 1136.2 samples, so
// 1137; the all-pass delays fit too.
constexpr int kMaxDelay = (int)(43.7 * 1.3 * kRate / 1000) + 1;  // longest comb, in samples

}  // namespace

Biquad Biquad::pass(bool high, double fc, double q) {
    Biquad f;
    // w is the corner in radians per sample and al the RBJ bandwidth term; dividing by a0 lets run
    // treat the leading denominator coefficient as 1.
    double w = 2 * kPi * fc / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    double a0 = 1 + al;
    if (high) {
        f.b0 = (1 + c) / 2 / a0; f.b1 = -(1 + c) / a0; f.b2 = (1 + c) / 2 / a0;
    } else {
        f.b0 = (1 - c) / 2 / a0; f.b1 = (1 - c) / a0; f.b2 = (1 - c) / 2 / a0;
    }
    f.a1 = -2 * c / a0; f.a2 = (1 - al) / a0;
    return f;
}

void Mic::apply(float *x, size_t n) {
    for (size_t i = 0; i < n; i++) {
        double s = x[i];
        for (int k = 0; k < count; k++) s = stages[k].run(s);
        // A negative tiltA makes a one-pole low-pass scaled by 1 - |a| for unity gain at DC: a =
        // -0.5 with steady input 1 settles prevY at 2 and outputs 1.
        if (tiltA > 0) { double y = s - tiltA * prevX; prevX = s; s = y; }
        else if (tiltA < 0) { prevY = s + (-tiltA) * prevY; s = prevY * (1 + tiltA); }
        x[i] = (float)s;
    }
}

Mic mic_make(int kind, float tiltDb, Rng &rng) {
    Mic m;
    auto add = [&m](const Biquad &b) { m.stages[m.count++] = b; };
    switch (kind) {
    case kMicFlat: add(Biquad::pass(true, 50)); break;
    case kMicCheap: {
        const Biquad hp = Biquad::pass(true, rng.uniform(120, 350));
        add(hp);
        add(Biquad::pass(false, rng.uniform(3500, 7000)));
        break;
    }
    case kMicHeadset: {
        const Biquad hp = Biquad::pass(true, rng.uniform(80, 200));
        add(hp);
        add(Biquad::pass(false, rng.uniform(5000, 8500)));
        break;
    }
    case kMicTelephone:
        add(Biquad::pass(true, 300)); add(Biquad::pass(true, 300));
        add(Biquad::pass(false, 3400)); add(Biquad::pass(false, 3400));
        break;
    }
    // 3 dB gives 0.5; 12 dB gives 2, which is held at 0.9.
    m.tiltA = std::max(-0.9, std::min(0.9, tiltDb / 6.0));
    return m;
}

void reverberate(float *x, size_t n, float t60, float wet, Rng &rng, std::vector<float> *scratch) {
    // Returns before drawing from rng, so a dry call leaves the random stream untouched.
    if (t60 <= 0 || wet <= 0) return;
    double scale = rng.uniform(0.7, 1.3);
    // scratch is out (n samples) followed by the delay line buf (kMaxDelay samples); it only
    // grows.
    if (scratch->size() < n + kMaxDelay) scratch->resize(n + kMaxDelay);
    float *out = scratch->data(), *buf = out + n;
    std::fill(out, out + n, 0.0f);
    for (double ms : kCombMs) {
        int d = (int)(ms * scale * kRate / 1000);
        // A sample recirculates t60 * kRate / d times, and g to that power is 10^-3 (60 dB down);
        // d = 594 (29.7 ms at scale 1 and 20000 Hz) with t60 = 0.5 gives g ≈ 0.66.
        double g = std::pow(10.0, -3.0 * d / (t60 * kRate));
        std::fill(buf, buf + d, 0.0f);
        int p = 0;
        for (size_t i = 0; i < n; i++) {
            float y = buf[p];
            buf[p] = (float)(x[i] + g * y);
            p = (p + 1) % d;
            out[i] += 0.25f * y;
        }
    }
    for (double ms : kAllPassMs) {
        int d = (int)(ms * kRate / 1000);
        const double g = 0.7;
        std::fill(buf, buf + d, 0.0f);
        int p = 0;
        for (size_t i = 0; i < n; i++) {
            // Works in place on out, so the two all-passes run in series.
            float &v = out[i];
            float b = buf[p];
            float y = (float)(-g * v + b);
            buf[p] = (float)(v + g * y);
            p = (p + 1) % d;
            v = y;
        }
    }
    for (size_t i = 0; i < n; i++) x[i] += wet * out[i];
}

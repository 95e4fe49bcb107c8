// rng.h — deterministic random numbers for training and tuning.
//
// splitmix64: the same stream on every platform and compiler, so the same
// seed gives the same corpus, the same training and the same tuning bit for
// bit. seed_mix derives independent sub-streams (one per session, per row,
// per epoch ...) from a base seed and up to three numbers.
#pragma once

#include <cstdint>

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return (int)(uniform() * n); }                             // 0 .. n-1
    bool chance(double p) { return uniform() < p; }
    double gauss();                                                               // N(0, 1)
};

// Seed of a sub-stream: a stable mix of a base seed and up to three numbers.
uint64_t seed_mix(uint64_t base, uint64_t a, uint64_t b = 0, uint64_t c = 0);

// rng.cpp — Gaussian draws and sub-stream seeds.
#include "rng.h"

#include <cmath>
#include <initializer_list>

double Rng::gauss() {
    // Box-Muller transform, using only the cosine branch. The floor on u1 keeps log finite when
    // uniform returns 0.
    double u1 = uniform(), u2 = uniform();
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

uint64_t seed_mix(uint64_t base, uint64_t a, uint64_t b, uint64_t c) {
    Rng r(base ^ 0x5851F42D4C957F2Dull);
    uint64_t s = r.next();
    // Each number reseeds a fresh generator from the previous output. Changing a, b or c therefore
    // changes every later draw.
    for (uint64_t v : {a, b, c}) {
        Rng q(s ^ (v * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull));
        s = q.next();
    }
    return s;
}

// replay.cpp — quantised, predicted, Rice-coded word patterns.
#include "replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'T', 'K', 'R', 'P'};
constexpr float kTop = 0.5f;        // the loudest cell of a pattern
// A quotient of 24 or more is written as 24 ones with no terminating zero, followed by kRawBits
// raw bits of the whole value.
constexpr int kEscape = 24;         // unary quotients this long are followed by the raw value
// Steps reach at most 60 x 255 = 15300. A residual therefore lies within ±15300, and its zigzag
// (at most 30600) fits in 16 bits.
constexpr int kRawBits = 16;        // holds any zigzagged residual of 0 .. kMaxStep
constexpr int kMaxBands = 64;
constexpr int kContextHalve = 64;   // counts after which a band's statistics are halved
constexpr int kContextStart = 4;    // a band's first guess of the mean residual

// Writes bits most significant first. bits stays below 8 between calls, so a count up to 24 still
// fits in acc.
struct BitWriter {
    std::vector<unsigned char> *out;
    uint32_t acc = 0;
    int bits = 0;
    void put(uint32_t value, int count) {  // count <= 24
        acc = (acc << count) | (value & ((1u << count) - 1));
        bits += count;
        while (bits >= 8) {
            out->push_back(static_cast<unsigned char>(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    void flush() {
        // Pads the last byte with zero bits at the low end.
        if (bits > 0) out->push_back(static_cast<unsigned char>(acc << (8 - bits)));
        bits = 0;
    }
};

struct BitReader {
    const unsigned char *p, *end;
    uint32_t acc = 0;
    int bits = 0;
    bool overrun = false;
    // At the end of data it sets overrun and returns 0. In the unary loop that 0 ends the run, and
    // the caller checks overrun afterwards.
    uint32_t get(int count) {
        while (bits < count) {
            if (p == end) {
                overrun = true;
                return 0;
            }
            acc = (acc << 8) | *p++;
            bits += 8;
        }
        bits -= count;
        return (acc >> bits) & ((1u << count) - 1);
    }
};

// Adaptive Rice parameter of one band: the mean residual so far.
struct Context {
    int sum = kContextStart, count = 1;
    // Returns the smallest k with count x 2^k >= sum, roughly log2 of the mean residual. The start
    // sum 4 with count 1 gives k = 2.
    int k() const {
        int k = 0;
        while ((count << k) < sum && k < kRawBits) k++;
        return k;
    }
    void update(uint32_t u) {
        sum += static_cast<int>(u);
        // Halving both keeps the mean but weights recent residuals more. Encoder and decoder halve
        // at the same count, so their k values agree.
        if (++count == kContextHalve) {
            sum >>= 1;
            count >>= 1;
        }
    }
};

int step_of(float v, int steps) {
    // Example with 24 steps: v = -0.1 has depth 0.6, giving 14.4, stored as step 14. That reads
    // back as 0.5 - 14/24 = -0.083. A depth beyond 60 is stored as 60.
    const float depth = std::min(static_cast<float>(REPLAY_DEPTH_MAX), std::max(0.0f, kTop - v));
    return static_cast<int>(std::lround(depth * steps));
}

float value_of(int step, int steps) { return kTop - static_cast<float>(step) / steps; }

// LOCO-I's median predictor from the band below (a), the frame before (b)
// and the band below in the frame before (c).
int predict(const int *steps, int t, int b, int bands) {
    // The first frame predicts from the band below only. Its band 0 predicts 0.
    if (t == 0) return b == 0 ? 0 : steps[b - 1];
    const int up = steps[(t - 1) * bands + b];
    if (b == 0) return up;
    const int left = steps[t * bands + b - 1], diag = steps[(t - 1) * bands + b - 1];
    // Example: left 10, up 14, diag 9 predicts 14. Left 10, up 14, diag 12 predicts 10 + 14 - 12 =
    // 12.
    if (diag >= std::max(left, up)) return std::min(left, up);
    if (diag <= std::min(left, up)) return std::max(left, up);
    return left + up - diag;
}

// Maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4. So -3 becomes 5.
uint32_t zigzag(int e) { return e >= 0 ? static_cast<uint32_t>(e) << 1 : (static_cast<uint32_t>(-e) << 1) - 1; }
int unzigzag(uint32_t u) { return (u & 1) ? -static_cast<int>((u + 1) >> 1) : static_cast<int>(u >> 1); }

void put_u16(std::vector<unsigned char> *out, int v) {
    out->push_back(static_cast<unsigned char>(v & 0xFF));
    out->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

int get_u16(const unsigned char *p) { return p[0] | (p[1] << 8); }

}  // namespace

float replay_quantise(float v, int steps) { return value_of(step_of(v, steps), steps); }

int replay_header(const unsigned char *data, std::size_t bytes, int *count, int *frames, int *bands, int *steps) {
    if (!data || bytes < REPLAY_HEADER_BYTES || std::memcmp(data, kMagic, sizeof kMagic) != 0) return REPLAY_ERR_MAGIC;
    const int q = get_u16(data + 10);
    // A steps value outside 1..255 is reported as a version error, as in replay_encode.
    if (get_u16(data + 4) != REPLAY_VERSION || q < 1 || q > REPLAY_MAX_STEPS) return REPLAY_ERR_VERSION;
    const uint32_t n = data[12] | (data[13] << 8) | (data[14] << 16) | (static_cast<uint32_t>(data[15]) << 24);
    const int f = get_u16(data + 6), b = get_u16(data + 8);
    // Capping n at 0x7FFFFFFF lets the count be returned as an int.
    if (f < 1 || b < 1 || b > kMaxBands || n > 0x7FFFFFFF) return REPLAY_ERR_SHAPE;
    // The size check above guarantees this subtraction does not wrap. Only the label bytes are
    // checked here; the bit stream's length is checked as it is read.
    if (bytes - REPLAY_HEADER_BYTES < n) return REPLAY_ERR_TRUNCATED;
    if (count) *count = static_cast<int>(n);
    if (frames) *frames = f;
    if (bands) *bands = b;
    if (steps) *steps = q;
    return REPLAY_OK;
}

int replay_encode(const float *patterns, const int *labels, int count, int frames, int bands, int steps_per_unit,
                  std::vector<unsigned char> *out) {
    if (steps_per_unit < 1 || steps_per_unit > REPLAY_MAX_STEPS) return REPLAY_ERR_VERSION;
    // Every label is checked before anything is written to out.
    for (int i = 0; i < count; i++)
        if (labels[i] < 0 || labels[i] > REPLAY_MAX_CLASS) return REPLAY_ERR_LABEL;
    out->assign(kMagic, kMagic + sizeof kMagic);
    put_u16(out, REPLAY_VERSION);
    put_u16(out, frames);
    put_u16(out, bands);
    put_u16(out, steps_per_unit);
    for (int s = 0; s < 32; s += 8) out->push_back(static_cast<unsigned char>((static_cast<uint32_t>(count) >> s) & 0xFF));
    for (int i = 0; i < count; i++) out->push_back(static_cast<unsigned char>(labels[i]));
    const int values = frames * bands;
    std::vector<int> steps(values);
    // One context per band, carried across all patterns because they share one bit stream.
    std::vector<Context> ctx(bands);
    BitWriter w{out};
    for (int i = 0; i < count; i++) {
        const float *p = patterns + static_cast<std::size_t>(i) * values;
        for (int v = 0; v < values; v++) steps[v] = step_of(p[v], steps_per_unit);
        for (int t = 0; t < frames; t++)
            for (int b = 0; b < bands; b++) {
                const uint32_t u = zigzag(steps[t * bands + b] - predict(steps.data(), t, b, bands));
                const int k = ctx[b].k();
                const uint32_t q = u >> k;
                // Example: u = 9 with k = 2 gives q = 2, written as 1, 1, 0 and then the low bits
                // 01.
                if (q < kEscape) {
                    for (uint32_t j = 0; j < q; j++) w.put(1, 1);
                    w.put(0, 1);
                    if (k) w.put(u, k);
                } else {
                    for (int j = 0; j < kEscape; j++) w.put(1, 1);
                    w.put(u, kRawBits);
                }
                // The context is updated after coding, so the decoder computes the same k before
                // reading the next value.
                ctx[b].update(u);
            }
    }
    w.flush();
    return REPLAY_OK;
}

int replay_decode(const unsigned char *data, std::size_t bytes, int frames, int bands, float *patterns,
                  int *labels, int capacity) {
    int count = 0, f = 0, b = 0, unit = 0;
    const int rc = replay_header(data, bytes, &count, &f, &b, &unit);
    if (rc != REPLAY_OK) return rc;
    if (f != frames || b != bands) return REPLAY_ERR_SHAPE;
    if (count > capacity) return REPLAY_ERR_CAPACITY;
    const unsigned char *lab = data + REPLAY_HEADER_BYTES;
    for (int i = 0; i < count; i++) {
        // Labels are unsigned bytes, so only the upper bound needs checking.
        if (lab[i] > REPLAY_MAX_CLASS) return REPLAY_ERR_LABEL;
        labels[i] = lab[i];
    }
    const int values = frames * bands;
    // Holds 16384 values. One pattern is decoded at a time, with earlier frames needed for
    // prediction.
    int steps[kMaxBands * 256];  // one pattern's steps; frames * bands is checked below
    if (values > static_cast<int>(sizeof steps / sizeof steps[0])) return REPLAY_ERR_SHAPE;
    Context ctx[kMaxBands];
    BitReader r{lab + count, data + bytes};
    for (int i = 0; i < count; i++) {
        float *p = patterns + static_cast<std::size_t>(i) * values;
        for (int t = 0; t < frames; t++)
            for (int c = 0; c < bands; c++) {
                const int k = ctx[c].k();
                uint32_t q = 0;
                while (q < kEscape && r.get(1)) q++;
                const uint32_t u = q < kEscape ? (q << k) | (k ? r.get(k) : 0) : r.get(kRawBits);
                if (r.overrun) return REPLAY_ERR_TRUNCATED;
                ctx[c].update(u);
                // The prediction uses already-decoded steps, just as the encoder used its own. The
                // clamp keeps any step within 0 .. 60 x unit.
                const int s = std::min(REPLAY_DEPTH_MAX * unit, std::max(0, predict(steps, t, c, bands) + unzigzag(u)));
                steps[t * bands + c] = s;
                p[t * bands + c] = value_of(s, unit);
            }
    }
    return count;
}

// fe.cpp — Blackman window, 256-point radix-2 FFT, Bark band levels.
#include "fe.h"

#include <cmath>
#include <mutex>
#include <new>

namespace {

// The angle step derived from this is also rounded to float before any cos or sin is taken, so the
// trig tables and the window inherit exactly this truncated value.
constexpr double kTwoPi = 6.28318530717958;      // as the tables were built
// Blackman coefficients a0 and a2; the middle term uses the literal 0.5, so the window is 0.42 -
// 0.5 + 0.08 = 0 at k = 0 and 1 at k = n/2.
constexpr float kWindowA0 = 0.42f;
constexpr float kWindowA2 = 0.08f;
// The power reference R is n*n times this, then times kRefFullScale, each product rounded to
// float; fe_frame divides every band sum by R, so a band whose power equals R reads 0 dB.
constexpr double kRefAmplitude = 8191.5;
constexpr double kRefFullScale = 32766.0;
constexpr double kLogFloor = 1e-300;            // keeps log10 finite for silence
constexpr float kDbPerBel = 10.0f;
// fe_init rejects lengths outside this range before taking any logarithm.
constexpr int kMinLen = 4, kMaxLen = 4096;
// Only bands 2..20 get a computed level; kBandsUsedHigh is the record width, so accumulators
// 21..23 never reach the record.
constexpr int kBandsUsedLow = 2;                // bands 0, 1 and 21.. are blanked
constexpr int kBandsUsedHigh = FE_RECORD_VALUES;

// All front-end state lives in this one process-wide object; n doubles as the tables-ready flag,
// so it is cleared before anything is released and set only after every table is filled.
struct FrontEnd {
    int n = 0;              // frame length; 0 until fe_init succeeds
    int log2n = 0;
    float ref = 0.0f;       // power reference R
    int *rev = nullptr;     // bit-reversal table
    // Reset each frame; marks the partner of each pair already exchanged during bit reversal so
    // that no pair is swapped back.
    int *swapped = nullptr; // swap marks
    float *window = nullptr;
    float *re = nullptr, *im = nullptr;    // n + 1 each
    // The FFT reads index l*stride, at most n/2 - 1, and fe_init fills entries 0..n/2.
    float *cosv = nullptr, *sinv = nullptr;  // entries 0..n/2 used
    // Bark band index 0..FE_BANDS-1 for each FFT bin below n/2.
    int *band = nullptr;    // n/2 entries
};

FrontEnd fe;

template <typename T> void release(T *&p) {
    delete[] p;
    p = nullptr;
}

// The tables and work arrays are shared by every recogniser instance; an
// instance on another thread (a voice tuning beside the listening thread)
// waits for the frame being analysed.
std::mutex tables_lock;

// Callers hold tables_lock; release also nulls each pointer, so a second call does nothing more.
void free_tables() {
    fe.n = 0;
    release(fe.rev);
    release(fe.swapped);
    release(fe.window);
    release(fe.re);
    release(fe.im);
    release(fe.cosv);
    release(fe.sinv);
    release(fe.band);
}

}  // namespace

void fe_free() {
    std::lock_guard<std::mutex> hold(tables_lock);
    free_tables();
}

// Tables are released before the length is checked, so any failure leaves n at 0 and fe_frame
// returns FE_FRAME_NO_TABLES until a later call succeeds.
int fe_init(int n, int fs) {
    std::lock_guard<std::mutex> hold(tables_lock);
    free_tables();
    if (n < kMinLen || n > kMaxLen) return FE_INIT_BAD_LENGTH;
    // Rounding the logarithm and raising 2 back to that power rejects non-powers: n = 300 gives
    // log2n 8, and 2^8 = 256 differs from 300.
    const int log2n = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 0.5);
    if (static_cast<int>(std::pow(2.0, log2n) + 0.5) != n) return FE_INIT_BAD_LENGTH;

    // R is rounded to float after each product rather than computed in one double expression;
    // fe_power_reference returns this value.
    const float r1 = static_cast<float>(static_cast<double>(n) * n * kRefAmplitude);
    const float ref = static_cast<float>(static_cast<double>(r1) * kRefFullScale);

    // The allocation order decides which error code a shortage reports; after the first array each
    // failure releases what was already obtained. re, im, cosv and sinv are zero-filled.
    if (!(fe.rev = new (std::nothrow) int[n])) return FE_INIT_REV_ALLOC;
    if (!(fe.swapped = new (std::nothrow) int[n])) return free_tables(), FE_INIT_SWAP_ALLOC;
    if (!(fe.window = new (std::nothrow) float[n])) return free_tables(), FE_INIT_WINDOW_ALLOC;
    if (!(fe.re = new (std::nothrow) float[n + 1]())) return free_tables(), FE_INIT_WORK_ALLOC;
    if (!(fe.cosv = new (std::nothrow) float[n]())) return free_tables(), FE_INIT_TRIG_ALLOC;
    if (!(fe.im = new (std::nothrow) float[n + 1]())) return free_tables(), FE_INIT_WORK_ALLOC;
    if (!(fe.sinv = new (std::nothrow) float[n]())) return free_tables(), FE_INIT_TRIG_ALLOC;
    if (!(fe.band = new (std::nothrow) int[n / 2])) return free_tables(), FE_INIT_BAND_ALLOC;

    // The step is rounded to float first; each angle j*step is then formed in double.
    const float step = static_cast<float>(kTwoPi / n);
    // Inclusive bound: n/2 + 1 entries, the last at angle pi.
    for (int j = 0; j <= n / 2; ++j) {
        fe.cosv[j] = static_cast<float>(std::cos(j * static_cast<double>(step)));
        fe.sinv[j] = static_cast<float>(std::sin(j * static_cast<double>(step)));
    }
    for (int k = 0; k < n; ++k) {
        const float c1 = static_cast<float>(std::cos(k * static_cast<double>(step)));
        const float c2 = static_cast<float>(std::cos(2.0 * k * static_cast<double>(step)));
        fe.window[k] = static_cast<float>(static_cast<double>(kWindowA0) - 0.5 * c1 +
                                          static_cast<double>(kWindowA2) * c2);
    }

    // Builds the bit-reversal permutation by doubling: entries size..2*size-1 are the first size
    // entries plus h, h halving each pass. For n = 8: 0,4, then 2,6, then 1,5,3,7.
    fe.rev[0] = 0;
    fe.rev[1] = n / 2;
    for (int h = n / 2, size = 2, pass = 0; pass < log2n - 1; ++pass, size *= 2) {
        h /= 2;
        for (int i = 0; i < size; ++i) fe.rev[size + i] = fe.rev[i] + h;
    }

    // Zwicker: bark = 13 atan(0.76 f) + 3.5 atan((f / 7.5)^2), f in kHz.
    for (int l = 0; l < n / 2; ++l) {
        // Bin frequency in kHz, spacing fs/n (78.125 Hz at 20000/256). Bin 4 is 0.3125 kHz:
        // 13*atan(0.2375) + 3.5*atan(0.0417^2) is about 3.04, so band 3.
        const float f = static_cast<float>(l * (fs / 1000.0) / n);
        const double q = f / 7.5;
        const double bark = 13.0 * std::atan(0.76 * f) + 3.5 * std::atan(q * q);
        // Truncation acts as floor here, since bark is not negative for non-negative f.
        int b = static_cast<int>(bark);
        if (b < 0) b = 0;
        if (b >= FE_BANDS) b = FE_BANDS - 1;  // never reached at 256 / 20000
        fe.band[l] = b;
    }

    fe.log2n = log2n;
    fe.ref = ref;
    // Set last, so fe_frame sees a length only when every table is complete.
    fe.n = n;
    return 0;
}

// The lock is held for the whole frame, so a frame on a second thread waits rather than sharing
// re, im and swapped.
int fe_frame(const int16_t **samples, float **record) {
    std::lock_guard<std::mutex> hold(tables_lock);
    const int n = fe.n;
    if (n == 0) return FE_FRAME_NO_TABLES;
    float *re = fe.re, *im = fe.im;
    const int16_t *x = *samples;

    // Windows the samples and clears the imaginary parts and swap marks, since every work array is
    // reused from frame to frame.
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<float>(x[i]) * fe.window[i];
        im[i] = 0.0f;
        fe.swapped[i] = 0;
    }
    // In-place bit-reversal reorder of re only, im being all zero; marking j skips the pair when
    // the loop reaches it, and fixed points swap with themselves.
    for (int i = 0; i < n; ++i) {
        if (fe.swapped[i]) continue;
        const int j = fe.rev[i];
        const float t = re[i];
        re[i] = re[j];
        re[j] = t;
        fe.swapped[j] = 1;
    }
    // Iterative decimation-in-time butterflies: s is the half-span, and l*stride = l*n/(2s) picks
    // the twiddle at angle 2*pi*l/(2s). The products multiply by cos - i sin, which is the forward
    // transform.
    for (int s = 1; s < n; s *= 2) {
        const int stride = n / (2 * s);
        for (int g = 0; g < n; g += 2 * s) {
            for (int l = 0; l < s; ++l) {
                const int u = g + l, w = g + l + s;
                const float wc = fe.cosv[l * stride], ws = fe.sinv[l * stride];
                const float tr = re[w] * wc + im[w] * ws;
                const float ti = im[w] * wc - re[w] * ws;
                const float ur = re[u], ui = im[u];
                re[u] = ur + tr;
                im[u] = ui + ti;
                re[w] = ur - tr;
                im[w] = ui - ti;
            }
        }
    }

    // Power of bins 0..n/2-1 is summed per band in float; the bin at n/2 is left out.
    float acc[FE_BANDS] = {};
    for (int l = 0; l < n / 2; ++l) acc[fe.band[l]] += re[l] * re[l] + im[l] * im[l];

    float *out = *record;
    for (int b = 0; b < FE_RECORD_VALUES; ++b) {
        if (b < kBandsUsedLow || b >= kBandsUsedHigh) {
            out[b] = FE_SILENT_BAND;
            continue;
        }
        // Level in dB relative to R: log10 is taken in double and rounded to float before scaling
        // by 10. A silent band at n = 256 reads about 10*log10(1e-300/1.76e13), roughly -3132 dB.
        const float lg = static_cast<float>(std::log10((acc[b] + kLogFloor) / fe.ref));
        out[b] = kDbPerBel * lg;
    }
    *samples = x + n;
    *record = out + FE_RECORD_VALUES;
    return 0;
}

// The sum fits in 32 bits: 2560 samples of magnitude at most 32768 total under 2^27.
int fe_block_mean(const int16_t *block) {
    int32_t sum = 0;
    for (int i = 0; i < FE_BLOCK_SAMPLES; ++i) sum += block[i];
    return sum / FE_BLOCK_SAMPLES;  // C++ division truncates toward zero
}

float fe_remove_mean(int16_t *frame, int mean) {
    int64_t energy = 0;  // exact: at most 256 * 2^30
    for (int i = 0; i < FE_FRAME_LEN; ++i) {
        // The difference is taken in int and narrowed through uint16_t, giving the wrap-around the
        // header describes.
        const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(frame[i] - mean));
        frame[i] = v;
        energy += static_cast<int32_t>(v) * v;
    }
    // The exact 64-bit sum is rounded to float only on return.
    return static_cast<float>(energy);
}

// Example: -35 dB scales to 0.0 and 0 dB to 0.5; a frame whose features all lie below -70 dB
// returns the floor -0.5.
float fe_scale_record(float *record) {
    float peak = FE_PEAK_FLOOR;
    for (int i = FE_FEATURE_FIRST; i < FE_FEATURE_FIRST + FE_FEATURES; ++i) {
        const float v = record[i] / FE_FEATURE_DB_SPAN + 0.5f;
        record[i] = v;
        if (v > peak) peak = v;
    }
    return peak;
}

// Reads the tables without taking tables_lock.
int fe_band_of_bin(int bin) {
    if (fe.n == 0 || bin < 0 || bin >= fe.n / 2) return FE_BAND_NONE;
    return fe.band[bin];
}

// Returns 0 before the first successful fe_init; free_tables leaves ref unchanged, so after
// fe_free or a failed fe_init it still holds the last value built.
float fe_power_reference() { return fe.ref; }

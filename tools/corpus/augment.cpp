// augment.cpp — sessions: utterances in a room, through a microphone.
#include "augment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Converts seconds into sample counts throughout.
constexpr double kRate = kCorpusRate;

// Appends other speakers' words to a babble track until it is n samples long.
void babble_track(const Corpus &c, const std::vector<int> &pool, std::vector<float> &track,
                  size_t n, Rng &rng) {
    // The track is cleared to n zeros, so an empty pool yields silence. Each word gets a gain from
    // -6 to +3 dB, about 0.50 to 1.41 in amplitude. The next word starts after this one ends plus
    // a random gap, so words in one track never overlap, and the last is cut at n.
    track.assign(n, 0.0f);
    if (pool.empty()) return;
    size_t pos = (size_t)rng.below(4000);
    while (pos < n) {
        const Utterance &u = c.utts[pool[rng.below((int)pool.size())]];
        const int16_t *s = c.samples(u);
        float g = (float)std::pow(10.0, rng.uniform(-6, 3) / 20);
        for (int i = 0; i < u.count && pos + i < n; i++) track[pos + i] += g * s[i];
        pos += u.count + (size_t)rng.below(2000);
    }
}

std::vector<float> make_noise(const Corpus &c, const Room &r, const std::vector<int> &babble,
                              size_t n, Rng &rng) {
    // Babble sums 3 or more independent tracks, assuming below(k) returns 0..k-1. Modulation
    // multiplies by 10^(6·sin/20) at 0.1–0.5 Hz: a peak gives about 2.0 and a trough about 0.5,
    // which is ±6 dB.
    std::vector<float> x(n, 0.0f);
    if (r.noise == kNoiseBabble) {
        int voices = 3 + rng.below(4);
        std::vector<float> track;
        for (int k = 0; k < voices; k++) {
            babble_track(c, babble, track, n, rng);
            for (size_t i = 0; i < n; i++) x[i] += track[i];
        }
    } else {
        noise_steady(r.noise, x.data(), n, rng);
    }
    if (r.modulated) {
        double f = rng.uniform(0.1, 0.5), ph = rng.uniform(0, 2 * kPi);
        for (size_t i = 0; i < n; i++) x[i] *= (float)std::pow(10.0, 6 * std::sin(2 * kPi * f * i / kRate + ph) / 20);
    }
    return x;
}

// This is the mean square over the flagged frames only, and 0 when no frame is flagged. x must
// cover frames.size() whole frames.
double mean_power(const std::vector<float> &x, const std::vector<uint8_t> &frames) {
    double sum = 0;
    int64_t count = 0;
    for (size_t f = 0; f < frames.size(); f++) {
        if (!frames[f]) continue;
        for (int i = 0; i < kFrameSamples; i++) { double v = x[f * kFrameSamples + i]; sum += v * v; }
        count += kFrameSamples;
    }
    return count ? sum / count : 0;
}

constexpr double kConverterNoiseLsb = 0.7;  // spread of a microphone converter's noise, in LSB

// Mixes speech and noise as the room says and turns the sum into samples.
Session finish(const Corpus &c, std::vector<float> speech, Session s, const Room &room,
               const std::vector<int> &babble, Rng &rng) {
    size_t n = speech.size();
    std::vector<float> reverb;
    reverberate(speech.data(), speech.size(), room.reverbT60, room.reverbWet, rng, &reverb);
    // The noise copy of the microphone is taken before speech is filtered, so the noise goes
    // through the same microphone from the same starting state.
    Mic mic = mic_make(room.mic, room.tiltDb, rng);
    Mic micNoise = mic;
    mic.apply(speech.data(), speech.size());
    // Placed utterances whose span was never found keep firstFrame -1, and the f >= 0 test skips
    // them.
    std::vector<uint8_t> active = s.speech;
    for (const Placed &p : s.placed)  // noises set the level too
        for (int f = p.firstFrame; f >= 0 && f <= p.lastFrame; f++) active[f] = 1;
    double ps = mean_power(speech, active);
    // With no active power, ps is set to 1 so the noise gain below stays finite.
    bool anySpeech = ps > 0;
    if (!anySpeech) ps = 1;
    std::vector<float> mix = speech;
    if (room.snrDb < kCleanSnr) {
        std::vector<float> noise = make_noise(c, room, babble, n, rng);
        micNoise.apply(noise.data(), noise.size());
        double pn = 0;
        for (float v : noise) pn += (double)v * v;
        pn /= std::max<size_t>(n, 1);
        // The noise gain sets noise power to ps·10^(-snr/10) over the whole track. For example, 20
        // dB gives noise at 1/100 of the speech power, amplitude 0.1·sqrt(ps/pn).
        double g = pn > 0 ? std::sqrt(ps / pn * std::pow(10.0, -room.snrDb / 10)) : 0;
        for (size_t i = 0; i < n; i++) mix[i] += (float)(g * noise[i]);
    }
    // Level: speech RMS over its active frames (or the noise RMS when there
    // is no speech) becomes levelDb re full scale.
    double ref = anySpeech ? ps : 0;
    // Without speech, the reference is the mix's own mean power. If that is 0 too, the gain is 0.
    if (!anySpeech) { for (float v : mix) ref += (double)v * v; ref /= std::max<size_t>(n, 1); }
    // The gain maps the reference RMS to 32767·10^(levelDb/20); for example, -20 dB gives an RMS
    // of about 3277. A clipDrive above 1 pushes past that, so the clamp below clips.
    double gain = ref > 0 ? 32767.0 * std::pow(10.0, room.levelDb / 20) / std::sqrt(ref) : 0;
    if (room.clipDrive > 1) gain *= room.clipDrive;
    s.samples.resize(n);
    for (size_t i = 0; i < n; i++) {
        // About one LSB of converter noise, as a microphone gives it; a
        // digital room delivers exact zeros, whose bands sit at -3000 dB.
        const double dither = room.digital ? 0.0 : kConverterNoiseLsb * rng.gauss();
        // DC and dither are added before rounding, and the clamp keeps the result inside int16.
        double v = std::lround(mix[i] * gain + room.dc + dither);
        s.samples[i] = (int16_t)std::max(-32768.0, std::min(32767.0, v));
    }
    return s;
}

}  // namespace

Room room_random(Rng &rng, RoomSet set, float snrDb) {
    Room r;
    // Fan noise and the telephone band are heard only in the evaluation.
    int noiseKinds = set == RoomSet::Train ? kNoiseFan : kNoiseKinds;
    int micKinds = set == RoomSet::Train ? kMicTelephone : kMicKinds;
    static const int kNoiseWeights[kNoiseKinds] = {3, 4, 2, 1, 3, 2};  // white and pink above all
    int total = 0;
    for (int k = 0; k < noiseKinds; k++) total += kNoiseWeights[k];
    // This is a weighted pick: the weights are subtracted until the remainder falls inside one.
    // For example, pick 5 with weights 3, 4 gives 5-3 = 2 < 4, so the noise is kind 1.
    int pick = rng.below(total);
    r.noise = 0;
    while (pick >= kNoiseWeights[r.noise]) pick -= kNoiseWeights[r.noise++];
    // A negative snrDb asks for a random SNR: clean one time in eight, otherwise 0–30 dB.
    if (snrDb < 0) r.snrDb = rng.chance(0.125) ? kCleanSnr : (float)rng.uniform(0, 30);
    else r.snrDb = snrDb;
    r.modulated = rng.chance(0.25);
    r.levelDb = (float)rng.uniform(-32, -4);
    bool reverb = rng.chance(0.4);
    r.reverbT60 = reverb ? (float)rng.uniform(0.15, 0.7) : 0;
    r.reverbWet = reverb ? (float)rng.uniform(0.1, 0.5) : 0;
    r.mic = rng.below(micKinds);
    r.tiltDb = rng.chance(0.5) ? (float)rng.uniform(-4, 4) : 0;
    r.dc = rng.chance(0.2) ? (float)rng.uniform(-1500, 1500) : 0;
    r.clipDrive = rng.chance(0.08) ? (float)rng.uniform(1.5, 6) : 1;
    return r;
}

// Noise, SNR, level, modulation and the digital flag are kept. Reverb, microphone colouring, tilt,
// DC and clipping are removed.
void room_make_dry(Room *r) {
    r->reverbT60 = r->reverbWet = 0;
    r->mic = kMicFlat;
    r->tiltDb = 0;
    r->dc = 0;
    r->clipDrive = 1;
}

// The span covers the first and last whole frames whose energy reaches top·10^(-spanDb/10); a
// trailing partial frame is ignored. It fails on all-zero input, and *last is written only when a
// frame qualifies.
bool speech_span(const float *x, int64_t n, int *first, int *last, double spanDb) {
    int frames = (int)(n / kFrameSamples);
    std::vector<double> e(frames);
    double top = 0;
    for (int f = 0; f < frames; f++) {
        double s = 0;
        for (int i = 0; i < kFrameSamples; i++) s += (double)x[f * kFrameSamples + i] * x[f * kFrameSamples + i];
        e[f] = s;
        top = std::max(top, s);
    }
    if (top <= 0) return false;
    double floor = top * std::pow(10.0, -spanDb / 10);
    *first = -1;
    for (int f = 0; f < frames; f++)
        if (e[f] >= floor) { if (*first < 0) *first = f; *last = f; }
    return *first >= 0;
}

Session session_build(const Corpus &c, const std::vector<int> &utts, const Room &room,
                      const std::vector<int> &babble, Rng &rng, double minPause, double maxPause) {
    Session s;
    std::vector<int64_t> starts;
    // The lead-in is 0.3–1.5 s, pauses are drawn from minPause..maxPause between words, and the
    // tail is 0.6–1.5 s. The total is rounded up to whole frames.
    int64_t pos = (int64_t)(rng.uniform(0.3, 1.5) * kRate);
    for (size_t k = 0; k < utts.size(); k++) {
        if (k) pos += (int64_t)(rng.uniform(minPause, maxPause) * kRate);
        starts.push_back(pos);
        pos += c.utts[utts[k]].count;
    }
    pos += (int64_t)(rng.uniform(0.6, 1.5) * kRate);
    int64_t n = (pos + kFrameSamples - 1) / kFrameSamples * kFrameSamples;
    std::vector<float> dry(n, 0.0f);
    s.speech.assign(n / kFrameSamples, 0);
    for (size_t k = 0; k < utts.size(); k++) {
        const Utterance &u = c.utts[utts[k]];
        const int16_t *src = c.samples(u);
        float g = (float)std::pow(10.0, rng.uniform(-3, 3) / 20);  // the player is not a machine
        // Starts are sequential, so each utterance's samples are written, not added, without
        // overlapping another.
        for (int i = 0; i < u.count; i++) dry[starts[k] + i] = g * src[i];
        Placed p{utts[k], starts[k], starts[k] + u.count - 1, -1, -1, -1, -1};
        // The window spans the whole frames covering the utterance. Spans found in it are relative
        // and get f0 added.
        int64_t f0 = starts[k] / kFrameSamples, f1 = (starts[k] + u.count - 1) / kFrameSamples;
        const float *w = dry.data() + f0 * kFrameSamples;
        int64_t len = (f1 - f0 + 1) * kFrameSamples;
        int a, b, ca, cb;
        // Both the wide span and the kCoreSpanDb core must be found. Otherwise the frame fields
        // stay -1 and the utterance marks no speech.
        if (speech_span(w, len, &a, &b) && speech_span(w, len, &ca, &cb, kCoreSpanDb)) {
            p.firstFrame = (int)f0 + a;
            p.lastFrame = (int)f0 + b;
            p.coreFirst = (int)f0 + ca;
            p.coreLast = (int)f0 + cb;
            // Noise-kind utterances keep their frames in placed, so finish counts them for the
            // level, but they are not flagged as speech.
            if (u.kind != kKindNoise)
                for (int f = p.firstFrame; f <= p.lastFrame; f++) s.speech[f] = 1;
        }
        s.placed.push_back(p);
    }
    return finish(c, std::move(dry), std::move(s), room, babble, rng);
}

Session noise_session(const Corpus &c, const Room &room, const std::vector<int> &babble,
                      double seconds, Rng &rng) {
    Session s;
    // The length is truncated down to whole frames. With no speech and no placed items, finish
    // sets the level from the noise, or from nothing at a clean SNR.
    int64_t n = (int64_t)(seconds * kRate) / kFrameSamples * kFrameSamples;
    s.speech.assign(n / kFrameSamples, 0);
    return finish(c, std::vector<float>(n, 0.0f), std::move(s), room, babble, rng);
}
